#pragma once

#include <atomic>
#include <memory>

namespace support {

// The application's one piece of shared state: every holder sees the same boolean.
struct DownloadCancelFlag {
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
};

} // namespace support
