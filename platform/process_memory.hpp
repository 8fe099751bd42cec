#pragma once

#include <cstddef>

namespace platform {

// Serves large blocks (a file list, its rows) from the heap, so that a block freed during a check
// is reused by the next large one instead of being unmapped and faulted in again page by page.
// Call once at start, before any other thread runs.
void keep_large_blocks_in_heap();

// For a process that runs one command and ends: every thread's small blocks come from one heap,
// which gets room for that many bytes at once, mapped in one call instead of one fault per page
// as it fills, and keeps up to four times that much freed room at its top instead of handing it
// back. Call once at start, before any other thread runs, after keep_large_blocks_in_heap.
void reserve_heap_for_one_command(std::size_t bytes);

// Asks the system to map the fresh pages of a block about to be written all at once, instead of
// one fault per page as it is filled. Contents stay as they are; a system that cannot is not
// asked, so this is only ever a hint.
void map_for_writing(void *block, std::size_t size);

} // namespace platform
