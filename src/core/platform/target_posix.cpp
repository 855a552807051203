// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "core/platform/open_source.h"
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

uint64_t ReadNumber(const std::string& path) {
    const std::string s = ReadSmallFile(path);
    uint64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p != s.data() ? v : 0;
}

uint64_t SaturatingAdd(uint64_t x, uint64_t y) { return y > UINT64_MAX - x ? UINT64_MAX : x + y; }
// sysfs counts partition starts and sizes in 512-byte units whatever the
// disk's sector size (the kernel's fixed unit there).
uint64_t SysfsSectors(uint64_t n) { return n > UINT64_MAX / 512 ? UINT64_MAX : n * 512; }

// Bounded: a sane stack of devices is a few levels deep, and a loop device
// set up over itself must not send the walk round for ever.
constexpr int kMaxStackDepth = 32;

void ResolvePath(const std::string& path, uint64_t begin, uint64_t end, const std::string& sysfs, int depth,
                 std::vector<BackingRange>& out);

void Resolve(DeviceNumber d, uint64_t begin, uint64_t end, const std::string& sysfs, int depth,
             std::vector<BackingRange>& out) {
    if (depth > kMaxStackDepth || begin >= end) return;
    const std::string link = sysfs + "/" + DevKey(d);
    char real[PATH_MAX];
    if (!::realpath(link.c_str(), real)) {
        // Unknown to sysfs: the device is its own disk.
        out.push_back({BackingRange::Kind::Disk, d.first, d.second, begin, end});
        return;
    }
    const std::string dir = real;
    if (::access((dir + "/partition").c_str(), F_OK) == 0) {
        const auto parent = ParseDevKey(ReadSmallFile(dir.substr(0, dir.rfind('/')) + "/dev"));
        if (parent) {
            const uint64_t start = SysfsSectors(ReadNumber(dir + "/start"));
            const uint64_t partEnd = SaturatingAdd(start, SysfsSectors(ReadNumber(dir + "/size")));
            Resolve(*parent, SaturatingAdd(start, begin), std::min(SaturatingAdd(start, end), partEnd), sysfs,
                    depth + 1, out);
            return;
        }
    }
    // A loop device: its bytes are those of the backing file from "offset"
    // on, "sizelimit" of them (0: to the file's end).
    const std::string backing = ReadSmallFile(dir + "/loop/backing_file");
    if (!backing.empty()) {
        const uint64_t offset = ReadNumber(dir + "/loop/offset");
        const uint64_t limit = ReadNumber(dir + "/loop/sizelimit");
        uint64_t e = SaturatingAdd(offset, end);
        if (limit) e = std::min(e, SaturatingAdd(offset, limit));
        ResolvePath(backing, SaturatingAdd(offset, begin), e, sysfs, depth + 1, out);
    }
    // Device-mapper and RAID volumes: which member holds which byte is not
    // worth modelling; every member counts whole.
    bool members = false;
    if (auto* dp = ::opendir((dir + "/slaves").c_str())) {
        while (auto* e = ::readdir(dp)) {
            if (e->d_name[0] == '.') continue;
            if (auto s = ParseDevKey(ReadSmallFile(dir + "/slaves/" + e->d_name + "/dev"))) {
                members = true;
                Resolve(*s, 0, UINT64_MAX, sysfs, depth + 1, out);
            }
        }
        ::closedir(dp);
    }
    if (backing.empty() && !members) out.push_back({BackingRange::Kind::Disk, d.first, d.second, begin, end});
}

// A path a loop device or a mount names: a block device goes on down the
// stack, anything else is a file holding the bytes itself. A backing file
// since deleted shows as "PATH (deleted)" and resolves to nothing: only the
// loop device still reaches it.
void ResolvePath(const std::string& path, uint64_t begin, uint64_t end, const std::string& sysfs, int depth,
                 std::vector<BackingRange>& out) {
    struct stat st {};
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0) return;
    if (S_ISBLK(st.st_mode)) Resolve(DevOf(st.st_rdev), begin, end, sysfs, depth, out);
    else out.push_back({BackingRange::Kind::File, static_cast<uint64_t>(st.st_dev),
                        static_cast<uint64_t>(st.st_ino), begin, end});
}

// Every block device a file system on device `top` rests on (for
// DevicesOverlap), and the stretches of files and disks that hold its bytes.
void CollectUnderlying(DeviceNumber top, std::set<DeviceNumber>& devs, std::vector<BackingRange>& ranges) {
    const std::string sysfs = "/sys/dev/block";
    std::vector<DeviceNumber> work{top};
    for (const auto& src : MountSources(top)) {
        struct stat st {};
        if (src.empty() || src[0] != '/' || ::stat(src.c_str(), &st) != 0) continue;
        if (S_ISBLK(st.st_mode)) work.push_back(DevOf(st.st_rdev));
        else ResolvePath(src, 0, UINT64_MAX, sysfs, 0, ranges);  // an image mounted by FUSE: all of it
    }
    for (const DeviceNumber& d : std::vector<DeviceNumber>(work)) Resolve(d, 0, UINT64_MAX, sysfs, 0, ranges);
    // The device numbers of the whole stack, for the device rule.
    for (size_t steps = 0; !work.empty() && steps < 256; ++steps) {
        const DeviceNumber d = work.back();
        work.pop_back();
        if (!devs.insert(d).second) continue;
        const std::string dir = sysfs + "/" + DevKey(d);
        struct stat st {};
        const std::string backing = ReadSmallFile(dir + "/loop/backing_file");
        if (!backing.empty() && ::stat(backing.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            work.push_back(DevOf(st.st_rdev));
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

bool AnyOverlap(const std::vector<BackingRange>& x, const std::vector<BackingRange>& y) {
    for (const auto& r : x)
        for (const auto& s : y)
            if (r.Overlaps(s)) return true;
    return false;
}

timespec ToTimespec(uint64_t filetime) {
    if (!IsRestorableFileTime(filetime)) return {0, UTIME_OMIT};
    // Unsigned all the way: below 2^63 the seconds since 1601 fit any
    // time_t, and the shift to 1970 cannot overflow.
    constexpr uint64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
    const uint64_t seconds = filetime / 10000000;
    const long nanos = static_cast<long>(filetime % 10000000) * 100;
    const int64_t sec = static_cast<int64_t>(seconds) - static_cast<int64_t>(kUnixEpochSeconds);
    return {static_cast<time_t>(sec), nanos};
}

}  // namespace

Result<TargetFolder> TargetFolder::Open(const std::string& path) {
    // The folder the user named may itself be a link: it is followed once,
    // here, and never again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SysError(ErrorCode::OpenFailed, errno);
    return TargetFolder(path, fd);
}

Result<TargetFolder> TargetFolder::MakeIn(const TargetFolder& parent, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return Error::Make(ErrorCode::OpenFailed, "not a folder name");
    if (::mkdirat(static_cast<int>(parent.m_fd), name.c_str(), 0777) != 0) {
        const int e = errno;
        return SysError(e == EEXIST ? ErrorCode::Exists : ErrorCode::OpenFailed, e);
    }
    return OpenIn(parent, name);
}

Result<TargetFolder> TargetFolder::OpenIn(const TargetFolder& parent, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return Error::Make(ErrorCode::OpenFailed, "not a folder name");
    const int fd = ::openat(static_cast<int>(parent.m_fd), name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return SysError(ErrorCode::OpenFailed, errno);
    const std::string& above = parent.m_path;
    return TargetFolder(above.empty() || above.back() == '/' ? above + name : above + "/" + name, fd);
}

TargetFolder::TargetFolder(TargetFolder&& o) noexcept : m_path(std::move(o.m_path)), m_fd(o.m_fd) { o.m_fd = -1; }

TargetFolder& TargetFolder::operator=(TargetFolder&& o) noexcept {
    if (this != &o) {
        if (m_fd >= 0) ::close(static_cast<int>(m_fd));
        m_path = std::move(o.m_path);
        m_fd = o.m_fd;
        o.m_fd = -1;
    }
    return *this;
}

TargetFolder::~TargetFolder() {
    if (m_fd >= 0) ::close(static_cast<int>(m_fd));
}

Result<TargetFile> TargetFile::CreateIn(const TargetFolder& folder, const std::string& name, Mode mode) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return Error::Make(ErrorCode::OpenFailed, "not a file name");
    return OpenAt(folder.Descriptor(), name, mode);
}

Result<TargetFile> TargetFile::Create(const std::string& path, Mode mode) {
    return OpenAt(AT_FDCWD, path, mode);
}

Result<TargetFile> TargetFile::OpenAt(std::intptr_t dirFd, const std::string& path, Mode mode) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    flags |= mode == Mode::CreateNew ? O_EXCL : O_TRUNC;
    const int fd = ::openat(static_cast<int>(dirFd), path.c_str(), flags, 0666);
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

bool RemoveFileIn(const TargetFolder& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    return ::unlinkat(static_cast<int>(folder.Descriptor()), name.c_str(), 0) == 0;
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

std::vector<BackingRange> DeviceBacking(DeviceNumber d, uint64_t begin, uint64_t end, const std::string& sysfs) {
    std::vector<BackingRange> out;
    Resolve(d, begin, end, sysfs, 0, out);
    return out;
}

namespace {

Result<void> CheckOffSource(const struct stat& dir, const std::string& file, const std::string& source) {
    // "img#2" and "/dev/loop0#2" are read as the scan read them: the volume
    // is a stretch of the file or device.
    auto opened = OpenSource(source);
    if (!opened) return Error::Make(ErrorCode::OpenFailed, opened.error().message);  // cannot tell: do not risk it
    struct stat src {};
    if (::stat(opened->path.c_str(), &src) != 0) return SysError(ErrorCode::OpenFailed, errno);
    const uint64_t length = opened->source->Size();
    const uint64_t begin = opened->offset;
    const uint64_t end = length ? SaturatingAdd(begin, length) : UINT64_MAX;
    std::vector<BackingRange> scanned;
    if (S_ISBLK(src.st_mode)) scanned = DeviceBacking(DevOf(src.st_rdev), begin, end);
    else scanned.push_back({BackingRange::Kind::File, static_cast<uint64_t>(src.st_dev),
                            static_cast<uint64_t>(src.st_ino), begin, end});
    const Error refused = Error::Make(ErrorCode::Refused, "target on the scanned source");

    struct stat existing {};
    if (!file.empty() && ::stat(file.c_str(), &existing) == 0) {
        if (existing.st_dev == src.st_dev && existing.st_ino == src.st_ino) return refused;
        if (S_ISBLK(existing.st_mode) && S_ISBLK(src.st_mode) &&
            DevicesOverlap(DevOf(src.st_rdev), {DevOf(existing.st_rdev)}))
            return refused;
        // The image behind a loop device being scanned, named as the file.
        if (S_ISREG(existing.st_mode) &&
            AnyOverlap(scanned, {{BackingRange::Kind::File, static_cast<uint64_t>(existing.st_dev),
                                  static_cast<uint64_t>(existing.st_ino), 0, UINT64_MAX}}))
            return refused;
    }
    std::set<DeviceNumber> devs;
    std::vector<BackingRange> under;
    CollectUnderlying(DevOf(dir.st_dev), devs, under);
    if (AnyOverlap(scanned, under)) return refused;
    if (S_ISBLK(src.st_mode) && DevicesOverlap(DevOf(src.st_rdev), devs)) return refused;
    return {};
}

}  // namespace

Result<void> CheckTargetOffSource(const std::string& folder, const std::string& file,
                                  const std::string& source) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return SysError(ErrorCode::NotFound, errno);
    if (!S_ISDIR(dir.st_mode)) return SysError(ErrorCode::NotFound, ENOTDIR);
    return CheckOffSource(dir, file, source);
}

Result<void> CheckFolderOffSource(const TargetFolder& folder, const std::string& source) {
    struct stat dir {};
    if (::fstat(static_cast<int>(folder.Descriptor()), &dir) != 0) return SysError(ErrorCode::NotFound, errno);
    return CheckOffSource(dir, {}, source);
}

namespace {

Result<void> SetTimesAt(int dirFd, const std::string& path, uint64_t creation, uint64_t modification,
                        uint64_t access) {
    if (IsRestorableFileTime(creation)) {
        // ntfs-3g exposes the NTFS creation time as this attribute, an
        // 8-byte little-endian FILETIME; other file systems refuse it. There
        // is no *at form of setxattr: the file is opened (no link followed)
        // and set through its descriptor.
        std::byte le[8];
        for (int i = 0; i < 8; ++i) le[i] = std::byte((creation >> (8 * i)) & 0xFF);
        const int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            (void)::fsetxattr(fd, "system.ntfs_crtime", le, sizeof le, 0);
            ::close(fd);
        }
    }
    const timespec ts[2] = {ToTimespec(access), ToTimespec(modification)};
    if (::utimensat(dirFd, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0) return SysError(ErrorCode::WriteFailed, errno);
    return {};
}

}  // namespace

Result<void> SetFileTimes(const std::string& path, uint64_t creation, uint64_t modification,
                          uint64_t access) {
    return SetTimesAt(AT_FDCWD, path, creation, modification, access);
}

Result<void> SetFileTimesIn(const TargetFolder& folder, const std::string& name, uint64_t creation,
                            uint64_t modification, uint64_t access) {
    return SetTimesAt(static_cast<int>(folder.Descriptor()), name, creation, modification, access);
}

}  // namespace salvora::platform
#endif
