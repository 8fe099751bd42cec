#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_common.hpp"
#include "update/listed_path.hpp"

namespace {

const std::filesystem::path base = "/games/launcher";

// Normalised lexically, a path joined to the launcher directory must stay inside it.
void check_inside(const std::filesystem::path &joined, const std::string &shown) {
    const auto back = joined.lexically_normal().lexically_relative(base);
    if (back.empty() || back.is_absolute() || *back.begin() == "..")
        fuzzing::fault("accepted path leaves the launcher directory", shown);
}

bool normalised(const std::string &path) {
    return path.find('\\') == std::string::npos && (path.empty() || path.front() != '/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string path(reinterpret_cast<const char *>(data), size);
    // The checks: the listed path, joined when the rule lets it.
    const std::string listed = update::normalize_listed_path(path);
    if (!normalised(listed))
        fuzzing::fault("normalised path keeps a backslash or a leading slash", path);
    if (!update::is_listed_path_refused(listed))
        check_inside(base / listed, path);
    // The download engine: the path as sent, guarded by the same rule before it is written.
    if (!normalised(update::server_path(path)))
        fuzzing::fault("server path keeps a backslash or a leading slash", path);
    if (!update::is_listed_path_refused(path)) {
        check_inside(update::local_path(base, path), path);
        check_inside(base / path, path); // what a system that takes only "/" would make of it
    }
    return 0;
}
