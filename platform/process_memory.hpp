#pragma once

namespace platform {

// Serves large blocks (a file list, its rows) from the heap, so that a block freed during a check
// is reused by the next large one instead of being unmapped and faulted in again page by page.
// Call once at start, before any other thread runs.
void keep_large_blocks_in_heap();

} // namespace platform
