#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_common.hpp"
#include "update/file_list.hpp"

namespace {

const std::filesystem::path base = "/games/launcher";

// Joined to the launcher directory and normalised lexically, the path must stay inside it.
void check_inside(const std::string &relative, const std::string &shown) {
    const auto joined = (base / relative).lexically_normal();
    const auto back = joined.lexically_relative(base);
    if (back.empty() || back.is_absolute() || *back.begin() == "..")
        fuzzing::fault("accepted path leaves the launcher directory", shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string path(reinterpret_cast<const char *>(data), size);
    const std::string listed = update::normalize_listed_path(path);
    if (listed.find('\\') != std::string::npos || (!listed.empty() && listed.front() == '/'))
        fuzzing::fault("normalised path keeps a backslash or a leading slash", path);
    if (!update::is_listed_path_refused(listed))
        check_inside(listed, path);
    if (!update::is_listed_path_refused(path)) {
        // What a Windows player's system would make of it: either slash separates.
        std::string windows = path;
        std::replace(windows.begin(), windows.end(), '\\', '/');
        check_inside(windows, path);
        check_inside(path, path);
    }
    return 0;
}
