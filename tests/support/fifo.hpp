#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// Makes a FIFO at the path (and its folders).
inline bool make_fifo(const std::filesystem::path &path) {
    std::filesystem::create_directories(path.parent_path());
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// Runs the work on a thread of its own and tells whether it ended by itself. A run that waits on
// one of the FIFOs is released by opening them for both reading and writing, so a fault fails the
// test instead of hanging it; the bound is generous, as it only catches a hang.
inline bool ends_without_waiting_on(const std::vector<std::filesystem::path> &fifos,
                                    std::function<void()> work) {
    auto done = std::async(std::launch::async, std::move(work));
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        return true;
    ::signal(SIGPIPE, SIG_IGN); // the released run may write into a FIFO nobody reads
    for (int round = 0; done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++round) {
        for (const auto &fifo : fifos) {
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return false;
}

} // namespace testing_support
