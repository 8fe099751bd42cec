#include "platform/process_memory.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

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

namespace {

// A hint only: whatever the system does with it, every byte stays as it was, also in the pages
// at the block's ends that it shares with other data.
TEST(MapForWriting, LeavesEveryByteAsItWas) {
    std::vector<unsigned char> block(3 * 65536 + 123);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7 + 1);
    const auto before = block;
    platform::map_for_writing(block.data() + 5, block.size() - 9);
    platform::map_for_writing(block.data() + 1, 0);
    platform::map_for_writing(nullptr, 0);
    EXPECT_EQ(block, before);
}

} // namespace
