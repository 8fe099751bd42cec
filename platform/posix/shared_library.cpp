/*
 * Opens a system library by name and finds its functions, reporting a failed open or any missing
 * function as text naming the library.
 */
#include "platform/posix/shared_library.hpp"

#include <dlfcn.h>

namespace platform::posix {

support::Result<SharedLibrary> SharedLibrary::open(const char *soname) {
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        // dlerror may return null, so the message falls back to a fixed reason.
        return support::fail("{} could not be loaded: {}", soname, why ? why : "no reason given");
    }
    return SharedLibrary(handle, soname);
}

support::Result<> SharedLibrary::bound() const {
    if (!missing_.empty())
        return support::fail("{} lacks {}", soname_, missing_);
    return {};
}

void *SharedLibrary::symbol(const char *name) const {
    return dlsym(handle_, name);
}

} // namespace platform::posix
