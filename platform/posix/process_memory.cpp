#include "platform/process_memory.hpp"

#include <algorithm>
#include <climits>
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

void reserve_heap_for_one_command(std::size_t bytes) {
#if defined(__GLIBC__)
    // A thread's first block would otherwise open a heap of its own, whose pages fault in one by
    // one.
    (void)::mallopt(M_ARENA_MAX, 1);
    // Freed room at the heap's top is kept, not handed back (and faulted in again later).
    (void)::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(bytes * 4, INT_MAX)));
    if (void *room = std::malloc(bytes)) {
        map_for_writing(room, bytes);
        std::free(room);
    }
#else
    (void)bytes;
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
