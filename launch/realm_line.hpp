#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launch {

// The two line formats of the client's files.
enum class RealmLineStyle {
    ConfigStyle,    // SET realmList "host"   (WTF/Config.wtf)
    RealmlistStyle, // set realmlist host     (Data/<locale>/realmlist.wtf)
};

// The realm line without a line break; the host goes in unchanged.
std::string format_realm_line(RealmLineStyle style, std::string_view realm_host);

// One line of a client file (without its line break) in, the text that takes its place out.
// A realm line is replaced whole by `realm_line` and sets `found`; any other line comes back as is.
std::string_view replace_realm_line(std::string_view line, std::string_view realm_line,
                                    bool &found);

// Points one client file at the realm: every realm line replaced, or the line appended, or the
// file created with its folders. Every file error is swallowed; the caller cannot tell.
void write_realm_line(const std::filesystem::path &path, RealmLineStyle style,
                      std::string_view realm_host);

} // namespace launch
