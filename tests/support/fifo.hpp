#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Why a test with a FIFO at a path cannot apply on this system, or nothing where it can.
std::optional<std::string> why_no_fifos();

// Makes a FIFO at the path (and its folders).
bool make_fifo(const std::filesystem::path &path);

// Runs the work on a thread of its own and tells whether it ended by itself. A run that waits on
// one of the FIFOs is released by opening them for both reading and writing, so a fault fails the
// test instead of hanging it; the bound is generous, as it only catches a hang.
bool ends_without_waiting_on(const std::vector<std::filesystem::path> &fifos,
                             std::function<void()> work);

} // namespace testing_support
