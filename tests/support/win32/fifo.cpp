/*
 * On Windows no FIFO can be made: why_no_fifos gives the reason, make_fifo fails, and
 * ends_without_waiting_on simply runs the work and reports true.
 */
#include "tests/support/fifo.hpp"

namespace testing_support {

std::optional<std::string> why_no_fifos() {
    return "Windows has no FIFO that could stand at a file's path in a folder (its pipes live "
           "under \\\\.\\pipe\\ alone)";
}

bool make_fifo(const std::filesystem::path &) {
    return false;
}

bool ends_without_waiting_on(const std::vector<std::filesystem::path> &,
                             std::function<void()> work) {
    work();
    return true;
}

} // namespace testing_support
