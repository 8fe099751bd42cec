#include "platform/thread.hpp"

#include <cstddef>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Uses most of the stack it is given: a smaller one than asked for ends the process.
std::size_t touch_stack(std::size_t bytes) {
    constexpr std::size_t frame = 64 * 1024;
    volatile char block[frame];
    block[0] = 1;
    block[frame - 1] = 1;
    return bytes <= frame ? block[0] : block[frame - 1] + touch_stack(bytes - frame);
}

TEST(OwnThread, RunsTheBodyOnAThreadOfItsOwnWithTheStackAskedForAndWaits) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    std::size_t touched = 0;
    // Twelve of sixteen MiB: past what a thread gets by default (8 MiB on Linux, 1 or 2 MiB for
    // a Windows program).
    const auto ran = platform::run_on_own_thread(16 * 1024 * 1024, "test-body", [&] {
        ran_on = std::this_thread::get_id();
        touched = touch_stack(12 * 1024 * 1024);
    });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    EXPECT_NE(ran_on, caller);
    EXPECT_GT(touched, 0u);
}

} // namespace
