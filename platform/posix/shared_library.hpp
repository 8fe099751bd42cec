#pragma once

#include <string>

#include "support/result.hpp"

namespace platform::posix {

// A system library opened when it is first needed rather than when the program starts, so a
// start that never needs it (or needs it later, on another thread) does not wait for it. Stays
// open for the rest of the process.
class SharedLibrary {
public:
    static support::Result<SharedLibrary> open(const char *soname);

    // Writes the address of the named function into `slot`; an error names what is missing.
    template <class Function> support::Result<> bind(Function *&slot, const char *name) const {
        void *address = symbol(name);
        if (!address)
            return support::fail("{} lacks {}", soname_, name);
        slot = reinterpret_cast<Function *>(address);
        return {};
    }

private:
    SharedLibrary(void *handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
    void *symbol(const char *name) const;

    void *handle_;
    std::string soname_;
};

} // namespace platform::posix
