#include "platform/file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

// The system's submission ring (io_uring), used only to hand many writes over in one call: a
// system call costs more than the write of a short line itself. Where the system has none, or
// refuses it, each line goes by a call of its own.
class WriteRing {
public:
    explicit WriteRing(unsigned entries) {
        io_uring_params params{};
        const long fd = ::syscall(__NR_io_uring_setup, entries, &params);
        if (fd < 0)
            return;
        fd_ = static_cast<int>(fd);
        if (!map(params))
            release();
    }
    WriteRing(const WriteRing &) = delete;
    WriteRing &operator=(const WriteRing &) = delete;
    ~WriteRing() { release(); }

    explicit operator bool() const { return fd_ >= 0; }
    unsigned capacity() const { return entries_; }

    // Writes the pieces one after the other from the offset on, each begun once the one before
    // has ended whole: a failed or short write cancels those after it. results[i] is what the
    // system said of piece i: the bytes written, or minus the error number. Returns how many
    // pieces the ring took; those after were not handed over, as it failed, and it is not used
    // again.
    std::size_t write_in_order(int file, const std::vector<std::string_view> &pieces,
                               std::uint64_t offset, std::vector<int> &results) {
        const unsigned count = static_cast<unsigned>(pieces.size());
        const unsigned first = tail_;
        results.assign(count, -ECANCELED);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned slot = (first + i) & sq_mask_;
            io_uring_sqe &entry = sqes_[slot];
            std::memset(&entry, 0, sizeof entry);
            entry.opcode = IORING_OP_WRITE;
            entry.fd = file;
            entry.addr = reinterpret_cast<std::uintptr_t>(pieces[i].data());
            entry.len = static_cast<unsigned>(pieces[i].size());
            entry.off = offset;
            offset += pieces[i].size();
            entry.flags = i + 1 < count ? IOSQE_IO_LINK : 0;
            entry.user_data = i;
            sq_array_[slot] = slot;
        }
        tail_ = first + count;
        std::atomic_ref(*sq_tail_).store(tail_, std::memory_order_release);

        // Only an interruption is worth a second try; after any other failure, or a call that
        // takes nothing, the ring takes nothing more, and what it took is waited for, since the
        // rest goes after it.
        unsigned ended = 0;
        bool broken = false;
        for (;;) {
            ended += reap(results);
            const unsigned taken =
                std::atomic_ref(*sq_head_).load(std::memory_order_acquire) - first;
            if (ended >= taken && (taken == count || broken)) {
                if (broken)
                    release();
                return taken;
            }
            const unsigned to_submit = broken ? 0 : count - taken;
            const long done =
                ::syscall(__NR_io_uring_enter, fd_, to_submit, (broken ? taken : count) - ended,
                          IORING_ENTER_GETEVENTS, nullptr, 0);
            if ((done < 0 && errno != EINTR) || (done == 0 && to_submit > 0)) {
                if (broken)
                    ::sched_yield(); // the taken writes end by themselves
                broken = true;
            }
        }
    }

private:
    bool map(const io_uring_params &params) {
        entries_ = params.sq_entries;
        sq_size_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
        cq_size_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        const bool single = params.features & IORING_FEAT_SINGLE_MMAP;
        if (single)
            sq_size_ = cq_size_ = std::max(sq_size_, cq_size_);
        sq_ = mapped(sq_size_, IORING_OFF_SQ_RING);
        cq_ = single ? sq_ : mapped(cq_size_, IORING_OFF_CQ_RING);
        sqes_size_ = params.sq_entries * sizeof(io_uring_sqe);
        sqes_ = static_cast<io_uring_sqe *>(mapped(sqes_size_, IORING_OFF_SQES));
        if (!sq_ || !cq_ || !sqes_)
            return false;
        auto *sq = static_cast<char *>(sq_);
        auto *cq = static_cast<char *>(cq_);
        sq_head_ = reinterpret_cast<unsigned *>(sq + params.sq_off.head);
        sq_tail_ = reinterpret_cast<unsigned *>(sq + params.sq_off.tail);
        sq_mask_ = *reinterpret_cast<unsigned *>(sq + params.sq_off.ring_mask);
        sq_array_ = reinterpret_cast<unsigned *>(sq + params.sq_off.array);
        cq_head_ = reinterpret_cast<unsigned *>(cq + params.cq_off.head);
        cq_tail_ = reinterpret_cast<unsigned *>(cq + params.cq_off.tail);
        cq_mask_ = *reinterpret_cast<unsigned *>(cq + params.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe *>(cq + params.cq_off.cqes);
        tail_ = *sq_tail_;
        return true;
    }

    void *mapped(std::size_t size, long long offset) const {
        void *at =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, offset);
        return at == MAP_FAILED ? nullptr : at;
    }

    // Takes the completions that are there.
    unsigned reap(std::vector<int> &results) {
        const unsigned head = *cq_head_;
        const unsigned tail = std::atomic_ref(*cq_tail_).load(std::memory_order_acquire);
        for (unsigned at = head; at != tail; ++at) {
            const io_uring_cqe &done = cqes_[at & cq_mask_];
            if (done.user_data < results.size())
                results[done.user_data] = done.res;
        }
        std::atomic_ref(*cq_head_).store(tail, std::memory_order_release);
        return tail - head;
    }

    void release() {
        if (sqes_)
            ::munmap(sqes_, sqes_size_);
        if (cq_ && cq_ != sq_)
            ::munmap(cq_, cq_size_);
        if (sq_)
            ::munmap(sq_, sq_size_);
        if (fd_ >= 0)
            ::close(fd_);
        sqes_ = nullptr;
        sq_ = cq_ = nullptr;
        fd_ = -1;
    }

    int fd_ = -1;
    unsigned entries_ = 0;
    void *sq_ = nullptr;
    void *cq_ = nullptr;
    io_uring_sqe *sqes_ = nullptr;
    std::size_t sq_size_ = 0, cq_size_ = 0, sqes_size_ = 0;
    unsigned *sq_head_ = nullptr, *sq_tail_ = nullptr, *sq_array_ = nullptr;
    unsigned *cq_head_ = nullptr, *cq_tail_ = nullptr;
    io_uring_cqe *cqes_ = nullptr;
    unsigned sq_mask_ = 0, cq_mask_ = 0;
    unsigned tail_ = 0; // ours: the kernel only reads the ring's tail
};

// Lines held at once: enough that the calls cost little beside the writes.
constexpr unsigned ring_entries = 256;

// Writes the bytes at the offset, repeating partial writes; returns how many were written.
std::size_t write_at(int fd, std::string_view bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

} // namespace

// The lines go where write() would put them, one after the other: the position is ours, so a
// write that fails leaves it, and the next line goes where the failed one began.
struct LineFile::Impl {
    File file;
    int fd;
    std::uint64_t position = 0;
    WriteRing ring{ring_entries};
    std::string held;              // the held lines, back to back
    std::vector<std::size_t> ends; // where each held line ends in `held`
    std::vector<std::string_view> pieces;
    std::vector<int> results;

    void write_one(std::string_view line) { position += write_at(fd, line, position); }

    void write_held() {
        pieces.clear();
        std::size_t from = 0;
        for (const std::size_t end : ends) {
            pieces.emplace_back(held.data() + from, end - from);
            from = end;
        }
        // After a write that stopped the chain, the lines left go one by one, as they did
        // without the ring; the next lines held go by the ring again.
        std::size_t next = 0;
        if (ring) {
            const std::size_t taken = ring.write_in_order(fd, pieces, position, results);
            while (next < taken && results[next] == static_cast<int>(pieces[next].size()))
                position += pieces[next++].size();
            if (next < taken) {
                // The line that stopped it goes on by a call of its own from where it stopped,
                // as write_all would after a short write: a failure the ring alone meets (it
                // may refuse to wait) does not lose it, and a real one fails again.
                const int result = results[next];
                const std::size_t written = result > 0 ? static_cast<std::size_t>(result) : 0;
                position += written;
                write_one(pieces[next].substr(written));
                ++next;
            }
        }
        for (; next < pieces.size(); ++next)
            write_one(pieces[next]);
        held.clear();
        ends.clear();
    }
};

LineFile::LineFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LineFile::LineFile(LineFile &&other) noexcept = default;
LineFile &LineFile::operator=(LineFile &&other) noexcept = default;

LineFile::~LineFile() {
    close();
}

support::Result<LineFile> LineFile::create(const std::filesystem::path &path) {
    auto file = File::create_for_writing(path);
    if (!file)
        return support::fail_text(std::move(file.error()));
    const int fd = static_cast<int>(file->handle_);
    // Opened without waiting, in case it was no regular file; the ring would take that as a
    // request never to wait on a write.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto impl = std::make_unique<Impl>(std::move(*file), fd);
    impl->held.reserve(ring_entries * 128);
    impl->ends.reserve(ring_entries);
    impl->pieces.reserve(ring_entries);
    impl->results.reserve(ring_entries);
    return LineFile(std::move(impl));
}

void LineFile::write_line(std::string_view line) {
    if (!impl_ || line.empty())
        return;
    if (!impl_->ring) {
        impl_->write_one(line);
        return;
    }
    impl_->held += line;
    impl_->ends.push_back(impl_->held.size());
    if (impl_->ends.size() == impl_->ring.capacity())
        impl_->write_held();
}

void LineFile::close() {
    if (!impl_)
        return;
    if (!impl_->ends.empty())
        impl_->write_held();
    (void)impl_->file.close();
    impl_.reset();
}

} // namespace platform
