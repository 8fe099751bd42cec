#include "platform/process_memory.hpp"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A file list's buffer must come from the heap, not from a mapping of its own that its release
// would hand back to the system.
TEST(KeepLargeBlocksInHeap, ListSizedBlocksAreNotMappedOnTheirOwn) {
#if defined(__GLIBC__)
    platform::keep_large_blocks_in_heap();
    const auto mapped_before = mallinfo2().hblks;
    auto block = std::make_unique<char[]>(4 * 1024 * 1024);
    block[0] = 1;
    EXPECT_EQ(mallinfo2().hblks, mapped_before);
#else
    GTEST_SKIP() << "only glibc maps large blocks on their own";
#endif
}

} // namespace
