// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <cerrno>
#include <cstring>

#include "core/platform/platform.h"
#include "core/platform/system_reason.h"

namespace salvora::platform {
namespace {

// Owns the descriptor and closes it when destroyed; copying is deleted so it is closed only once.
class PosixFileSource final : public ByteSource {
public:
    PosixFileSource(int fd, uint64_t size, uint32_t sector, std::string label)
        : m_fd(fd), m_size(size), m_sector(sector), m_label(std::move(label)) {}
    ~PosixFileSource() override { ::close(m_fd); }
    PosixFileSource(const PosixFileSource&) = delete;
    PosixFileSource& operator=(const PosixFileSource&) = delete;

    // pread may return fewer bytes than asked, so it loops until the buffer is full. EINTR
    // retries, and other errors report the failing position. A zero return is the end of the file
    // and yields a short count: with size 1000, reading 200 bytes at 900 returns 100.
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done,
                                      static_cast<off_t>(pos + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return Error::Make(ErrorCode::ReadFailed, SystemErrorText(errno), pos + done);
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }
    uint64_t Size() const override { return m_size; }
    uint32_t SectorSize() const override { return m_sector; }
    std::string Label() const override { return m_label; }
    void WillNeed(uint64_t pos, uint64_t length) override {
        // off_t is signed, so a position or end above INT64_MAX would turn negative; the hint is
        // then skipped. It is only advice, and its result is ignored.
        if (pos > static_cast<uint64_t>(INT64_MAX) || length > static_cast<uint64_t>(INT64_MAX) - pos) return;
        (void)::posix_fadvise(m_fd, static_cast<off_t>(pos), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
    }

private:
    int m_fd;
    uint64_t m_size;
    uint32_t m_sector;
    std::string m_label;
};

}  // namespace

std::string SystemErrorText(int err) {
    // SystemReason's own text is preferred; strerror is used only when it has none for this code.
    if (const char* reason = SystemReason(err)) return reason;
    return std::strerror(err);
}

bool StderrIsTerminal() { return ::isatty(2) == 1; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // argv[0], the program's name, is dropped.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

// Nothing is needed here on this platform.
void UseUtf8StandardStreams() {}

Result<std::shared_ptr<ByteSource>> OpenSourceReadOnly(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO for reading waits for a writer,
    // which may never come; the flag is dropped again once the kind is known.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Error::Make(ErrorCode::OpenFailed, SystemErrorText(errno));
    struct stat st {};
    // errno is saved before close, which could change it.
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return Error::Make(ErrorCode::OpenFailed, SystemErrorText(e));
    }
    uint64_t size = 0;
    uint32_t sector = 0;
    // A regular file's size comes from stat, and a block device's from ioctls on Linux. Anything
    // else, or a failed ioctl, leaves size and sector at 0.
    if (S_ISREG(st.st_mode)) {
        size = static_cast<uint64_t>(st.st_size);
    } else if (S_ISBLK(st.st_mode)) {
#ifdef __linux__
        uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) size = bytes;
        int ss = 0;
        if (::ioctl(fd, BLKSSZGET, &ss) == 0 && ss > 0) sector = static_cast<uint32_t>(ss);
#endif
    } else if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Error::Make(ErrorCode::OpenFailed, SystemErrorText(EISDIR));
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        // A stream has no positions to read at, and its bytes go once read.
        ::close(fd);
        return Error::Make(ErrorCode::OpenFailed, msg::kReasonIsPipe);
    }
    // Blocking mode is restored so that reads wait for data instead of failing with EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int e = errno;
        ::close(fd);
        return Error::Make(ErrorCode::OpenFailed, SystemErrorText(e));
    }
    // From here the descriptor belongs to PosixFileSource and is closed with it.
    return std::shared_ptr<ByteSource>(std::make_shared<PosixFileSource>(fd, size, sector, path));
}

}  // namespace salvora::platform
#endif
