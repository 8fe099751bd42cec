/*
 * Gives the POSIX forms of the FIFO helpers, where FIFOs are always available and made with
 * mkfifo. The work runs as an async task; if it has not ended after 60 seconds, each FIFO is
 * opened for reading and writing every 100 ms until it does, which releases an open blocked on the
 * other end.
 */
#include "tests/support/fifo.hpp"

#include <chrono>
#include <csignal>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

std::optional<std::string> why_no_fifos() {
    return std::nullopt;
}

bool make_fifo(const std::filesystem::path &path) {
    std::filesystem::create_directories(path.parent_path());
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool ends_without_waiting_on(const std::vector<std::filesystem::path> &fifos,
                             std::function<void()> work) {
    auto done = std::async(std::launch::async, std::move(work));
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        return true;
    ::signal(SIGPIPE, SIG_IGN); // the released run may write into a FIFO nobody reads
    for (int round = 0; done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++round) {
        for (const auto &fifo : fifos) {
            // O_RDWR does not wait for a peer and O_NONBLOCK keeps this loop from blocking.
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return false;
}

} // namespace testing_support
