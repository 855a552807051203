// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "core/platform/platform.h"
#include "core/platform/target.h"

namespace salvora::platform {
namespace {

Error SysError(ErrorCode code, int err, uint64_t offset = 0) {
    // A full disk is told apart: the user can do something about it.
    if (code == ErrorCode::WriteFailed && (err == ENOSPC || err == EDQUOT)) code = ErrorCode::NoSpace;
    return Error::Make(code, SystemErrorText(err), offset);
}

DeviceNumber DevOf(dev_t d) { return {major(d), minor(d)}; }

std::string DevKey(DeviceNumber d) {
    return std::to_string(d.first) + ":" + std::to_string(d.second);
}

std::optional<DeviceNumber> ParseDevKey(const std::string& s) {
    unsigned maj = 0, min = 0;
    char colon = 0;
    std::istringstream in(s);
    if (!(in >> maj >> colon >> min) || colon != ':') return std::nullopt;
    return DeviceNumber{maj, min};
}

std::string ReadSmallFile(const std::string& path) {
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    return s;
}

// The whole disk a partition belongs to, by sysfs: a partition's directory
// holds a "partition" file and sits inside its disk's directory.
std::optional<DeviceNumber> ParentDisk(DeviceNumber d, const std::string& sysfs) {
    char real[PATH_MAX];
    const std::string link = sysfs + "/" + DevKey(d);
    if (!::realpath(link.c_str(), real)) return std::nullopt;
    const std::string dir = real;
    if (::access((dir + "/partition").c_str(), F_OK) != 0) return std::nullopt;
    return ParseDevKey(ReadSmallFile(dir.substr(0, dir.rfind('/')) + "/dev"));
}

// mountinfo escapes blanks and backslashes in paths as \ooo.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(oct.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Sources of the mounts of device `d` (a FUSE mount such as ntfs-3g has an
// anonymous device number; only its mount source tells the device or image
// underneath).
std::vector<std::string> MountSources(DeviceNumber d) {
    std::vector<std::string> out;
    std::ifstream f("/proc/self/mountinfo");
    const std::string key = DevKey(d);
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        std::string id, parent, devField;
        if (!(in >> id >> parent >> devField) || devField != key) continue;
        const auto sep = line.find(" - ");
        if (sep == std::string::npos) continue;
        std::istringstream rest(line.substr(sep + 3));
        std::string fstype, source;
        if (rest >> fstype >> source) out.push_back(Unescape(source));
    }
    return out;
}

using FileId = std::pair<dev_t, ino_t>;

// Everything a file system on device `top` rests on: block devices (itself,
// what it is mounted from, device-mapper and RAID members) and files (images
// behind loop devices or FUSE mounts).
void CollectUnderlying(DeviceNumber top, std::set<DeviceNumber>& devs, std::set<FileId>& files) {
    const std::string sysfs = "/sys/dev/block";
    std::vector<DeviceNumber> work{top};
    auto addPath = [&](const std::string& p) {
        struct stat st {};
        if (p.empty() || p[0] != '/' || ::stat(p.c_str(), &st) != 0) return;
        if (S_ISBLK(st.st_mode)) work.push_back(DevOf(st.st_rdev));
        else files.insert({st.st_dev, st.st_ino});
    };
    for (const auto& src : MountSources(top)) addPath(src);
    // Bounded: a sane stack of devices is a few levels deep.
    for (size_t steps = 0; !work.empty() && steps < 256; ++steps) {
        const DeviceNumber d = work.back();
        work.pop_back();
        if (!devs.insert(d).second) continue;
        const std::string dir = sysfs + "/" + DevKey(d);
        addPath(ReadSmallFile(dir + "/loop/backing_file"));
        char real[PATH_MAX];
        if (!::realpath(dir.c_str(), real)) continue;
        const std::string slaves = std::string(real) + "/slaves";
        if (auto* dp = ::opendir(slaves.c_str())) {
            while (auto* e = ::readdir(dp)) {
                if (e->d_name[0] == '.') continue;
                if (auto s = ParseDevKey(ReadSmallFile(slaves + "/" + e->d_name + "/dev"))) work.push_back(*s);
            }
            ::closedir(dp);
        }
    }
}

timespec ToTimespec(uint64_t filetime) {
    // FILETIME 0 means "not set": leave that time alone.
    if (filetime == 0) return {0, UTIME_OMIT};
    constexpr int64_t kUnixEpoch = 116444736000000000;  // 1970-01-01 in 100 ns since 1601
    const int64_t t = static_cast<int64_t>(filetime) - kUnixEpoch;
    int64_t sec = t / 10000000, rem = t % 10000000;
    if (rem < 0) {
        rem += 10000000;
        --sec;
    }
    return {static_cast<time_t>(sec), static_cast<long>(rem * 100)};
}

}  // namespace

Result<TargetFile> TargetFile::Create(const std::string& path, Mode mode) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    flags |= mode == Mode::CreateNew ? O_EXCL : O_TRUNC;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        const int e = errno;
        return SysError(e == EEXIST ? ErrorCode::Exists : ErrorCode::OpenFailed, e);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A FIFO or device node under the chosen name is not a file to fill.
        ::close(fd);
        return Error::Make(ErrorCode::OpenFailed, "not a regular file");
    }
    return TargetFile(fd);
}

TargetFile::TargetFile(TargetFile&& o) noexcept : m_fd(o.m_fd), m_pos(o.m_pos), m_written(o.m_written) {
    o.m_fd = -1;
}

TargetFile& TargetFile::operator=(TargetFile&& o) noexcept {
    if (this != &o) {
        if (m_fd >= 0) ::close(static_cast<int>(m_fd));
        m_fd = o.m_fd;
        m_pos = o.m_pos;
        m_written = o.m_written;
        o.m_fd = -1;
    }
    return *this;
}

TargetFile::~TargetFile() {
    if (m_fd >= 0) ::close(static_cast<int>(m_fd));
}

Result<void> TargetFile::Write(ByteSpan data) {
    if (m_fd < 0) return Error::Make(ErrorCode::WriteFailed, "file is closed", m_pos);
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(static_cast<int>(m_fd), data.data() + done, data.size() - done,
                                   static_cast<off_t>(m_pos + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return SysError(ErrorCode::WriteFailed, errno, m_pos + done);
        }
        if (n == 0) return SysError(ErrorCode::WriteFailed, ENOSPC, m_pos + done);
        done += static_cast<size_t>(n);
    }
    m_pos += done;
    m_written = m_pos;
    return {};
}

Result<void> TargetFile::Skip(uint64_t n) {
    if (n > static_cast<uint64_t>(INT64_MAX) - m_pos)
        return Error::Make(ErrorCode::Overflow, "file too large", m_pos);
    m_pos += n;
    return {};
}

Result<void> TargetFile::Close() {
    if (m_fd < 0) return {};
    Result<void> r;
    // A trailing hole exists only once the length says so.
    if (m_pos > m_written && ::ftruncate(static_cast<int>(m_fd), static_cast<off_t>(m_pos)) != 0)
        r = SysError(ErrorCode::WriteFailed, errno, m_written);
    const int fd = static_cast<int>(m_fd);
    m_fd = -1;
    if (::close(fd) != 0 && r.ok()) r = SysError(ErrorCode::WriteFailed, errno, m_pos);
    return r;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::optional<uint64_t> FreeSpace(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool DevicesOverlap(DeviceNumber source, const std::set<DeviceNumber>& under, const std::string& sysfs) {
    const auto sourceDisk = ParentDisk(source, sysfs);
    for (const DeviceNumber& u : under) {
        if (u == source) return true;
        if (sourceDisk && u == *sourceDisk) return true;
        if (ParentDisk(u, sysfs) == source) return true;
    }
    return false;
}

Result<void> CheckTargetOffSource(const std::string& folder, const std::string& file,
                                  const std::string& source) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return SysError(ErrorCode::NotFound, errno);
    if (!S_ISDIR(dir.st_mode)) return SysError(ErrorCode::NotFound, ENOTDIR);
    struct stat src {};
    if (::stat(source.c_str(), &src) != 0)
        return SysError(ErrorCode::OpenFailed, errno);  // cannot tell: do not risk it
    const Error refused = Error::Make(ErrorCode::Refused, "target on the scanned source");

    struct stat existing {};
    if (!file.empty() && ::stat(file.c_str(), &existing) == 0) {
        if (existing.st_dev == src.st_dev && existing.st_ino == src.st_ino) return refused;
        if (S_ISBLK(existing.st_mode) && S_ISBLK(src.st_mode) &&
            DevicesOverlap(DevOf(src.st_rdev), {DevOf(existing.st_rdev)}))
            return refused;
    }
    std::set<DeviceNumber> devs;
    std::set<FileId> files;
    CollectUnderlying(DevOf(dir.st_dev), devs, files);
    if (files.count({src.st_dev, src.st_ino})) return refused;
    if (S_ISBLK(src.st_mode) && DevicesOverlap(DevOf(src.st_rdev), devs)) return refused;
    return {};
}

Result<void> SetFileTimes(const std::string& path, uint64_t creation, uint64_t modification,
                          uint64_t access) {
    if (creation != 0) {
        // ntfs-3g exposes the NTFS creation time as this attribute, an
        // 8-byte little-endian FILETIME; other file systems refuse it.
        std::byte le[8];
        for (int i = 0; i < 8; ++i) le[i] = std::byte((creation >> (8 * i)) & 0xFF);
        (void)::lsetxattr(path.c_str(), "system.ntfs_crtime", le, sizeof le, 0);
    }
    const timespec ts[2] = {ToTimespec(access), ToTimespec(modification)};
    if (::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0)
        return SysError(ErrorCode::WriteFailed, errno);
    return {};
}

}  // namespace salvora::platform
#endif
