#include "platform/user_folders.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/text.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct KnownFolder {
    const KNOWNFOLDERID *id;
    const char *name;
};

// Roaming settings and data follow the user between machines; local data and caches stay.
KnownFolder known_folder(UserFolder folder) {
    switch (folder) {
    case UserFolder::config:
    case UserFolder::data:
        return {&FOLDERID_RoamingAppData, "roaming application data"};
    case UserFolder::local_data:
    case UserFolder::cache:
        break;
    }
    return {&FOLDERID_LocalAppData, "local application data"};
}

} // namespace

support::Result<fs::path> user_folder(UserFolder folder) {
    const KnownFolder known = known_folder(folder);
    PWSTR path = nullptr;
    // KF_FLAG_DONT_VERIFY: the folder as the system names it, whether or not it exists yet.
    const HRESULT found = SHGetKnownFolderPath(*known.id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    if (FAILED(found)) {
        CoTaskMemFree(path);
        return support::fail("the user has no {} folder: {}", known.name,
                             win32::os_error_text(static_cast<unsigned long>(found)));
    }
    fs::path result(path);
    CoTaskMemFree(path);
    return result;
}

} // namespace platform
