#include "platform/process_memory.hpp"

namespace platform {

void keep_large_blocks_in_heap() {
    // The Windows heap has no such setting: blocks above its fixed threshold are mapped on their
    // own whatever we ask, so this is left as it is.
}

void reserve_heap_for_one_command(std::size_t) {
    // The Windows heap commits its room as it grows; nothing is asked of it.
}

void map_for_writing(void *, std::size_t) {
    // Left to the system's own fault handling.
}

} // namespace platform
