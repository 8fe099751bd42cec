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

    // Writes the address of the named function into `slot`; a name the library lacks is noted
    // and the slot is left as it is.
    template <class Function> void bind(Function *&slot, const char *name) {
        if (void *address = symbol(name))
            slot = reinterpret_cast<Function *>(address);
        else if (missing_.empty())
            missing_ = name;
    }

    // Whether every bind so far found its function; else an error naming the first that did not.
    support::Result<> bound() const;

private:
    SharedLibrary(void *handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
    void *symbol(const char *name) const;

    void *handle_;
    std::string soname_;
    std::string missing_;
};

} // namespace platform::posix
