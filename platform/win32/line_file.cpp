/*
 * Wraps a File opened for writing behind a movable handle: create opens it, write_line passes text
 * straight to the file, and close closes it, after which both calls do nothing.
 */
#include "platform/file.hpp"

#include <utility>

namespace platform {

// Each line goes to the file at once.
struct LineFile::Impl {
    File file;
};

LineFile::LineFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LineFile::LineFile(LineFile &&other) noexcept = default;
LineFile &LineFile::operator=(LineFile &&other) noexcept = default;
LineFile::~LineFile() = default;

support::Result<LineFile> LineFile::create(const std::filesystem::path &path) {
    auto file = File::create_for_writing(path);
    if (!file)
        return support::fail_text(std::move(file.error()));
    return LineFile(std::make_unique<Impl>(Impl{std::move(*file)}));
}

void LineFile::write_line(std::string_view line) {
    if (impl_)
        (void)impl_->file.write_all(line);
}

void LineFile::close() {
    if (impl_)
        (void)impl_->file.close();
    // Reset even when closing fails, so a second close or a later write is a no-op.
    impl_.reset();
}

} // namespace platform
