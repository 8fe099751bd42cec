#include "platform/process_memory.hpp"

#include <cstdint>
#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#include <sys/mman.h>
#include <unistd.h>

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

void map_for_writing(void *block, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    // Only whole pages inside the block: the pages at its ends may hold other data, and are
    // faulted in with it.
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + size) / page * page;
    // Refused by kernels before 5.14; a fault per page then, as without it.
    if (end > first)
        (void)::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

} // namespace platform
