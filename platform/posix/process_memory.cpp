#include "platform/process_memory.hpp"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keep_large_blocks_in_heap() {
#if defined(__GLIBC__)
    // glibc maps every block above 128 KiB on its own and unmaps it on release; up to 32 MiB (any
    // realistic file list) now stays in the heap. Blocks freed at the heap's top are still trimmed.
    (void)::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

} // namespace platform
