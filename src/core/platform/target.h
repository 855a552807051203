// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery targets: the files recovery writes, the check that a target
// cannot land on the scanned volume, and file times.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/common/bytes.h"
#include "core/common/result.h"

namespace salvora::platform {

// The folder recovered files go into, held open for the whole run: files
// are created relative to it, so a folder that is renamed or replaced by a
// symbolic link meanwhile is not followed anywhere else. (Windows keeps the
// path: a folder in use there cannot be renamed.)
class TargetFolder {
public:
    // OpenFailed (with the system's reason) when `path` is not a folder.
    static Result<TargetFolder> Open(const std::string& path);
    // A new folder `name` (one component) inside `parent`, opened. Exists
    // when anything has that name already: nothing is ever merged into.
    static Result<TargetFolder> MakeIn(const TargetFolder& parent, const std::string& name);
    // The folder `name` inside `parent`, following no symbolic link.
    static Result<TargetFolder> OpenIn(const TargetFolder& parent, const std::string& name);

    TargetFolder(TargetFolder&& other) noexcept;
    TargetFolder& operator=(TargetFolder&& other) noexcept;
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;
    ~TargetFolder();

    // The folder as named when opened; for messages and listings.
    const std::string& Path() const { return m_path; }
    std::intptr_t Descriptor() const { return m_fd; }

private:
    TargetFolder(std::string path, std::intptr_t fd) : m_path(std::move(path)), m_fd(fd) {}
    std::string m_path;
    std::intptr_t m_fd = -1;  // an O_DIRECTORY descriptor; -1 on Windows
};

// A recovered file being written. Closed on every path out (RAII).
class TargetFile {
public:
    enum class Mode {
        CreateNew,  // fails with Exists when the path exists: never replaces anything
        Replace,    // the user chose this path in a save dialog
    };
    static Result<TargetFile> Create(const std::string& path, Mode mode);
    // `name` (one component, no separator) inside `folder`; follows no
    // symbolic link, neither the name nor a folder swapped in since.
    static Result<TargetFile> CreateIn(const TargetFolder& folder, const std::string& name, Mode mode);

    TargetFile(TargetFile&& other) noexcept;
    TargetFile& operator=(TargetFile&& other) noexcept;
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    ~TargetFile();

    Result<void> Write(ByteSpan data);
    // `n` bytes of zeros, left as a hole where the file system makes one.
    Result<void> Skip(uint64_t n);
    // Fixes the length (a trailing hole included) and closes; reports what
    // the system reports at close (delayed write errors).
    Result<void> Close();
    uint64_t Position() const { return m_pos; }

private:
    explicit TargetFile(std::intptr_t fd) : m_fd(fd) {}
    // POSIX: `path` relative to the folder descriptor (AT_FDCWD: as given).
    static Result<TargetFile> OpenAt(std::intptr_t folder, const std::string& path, Mode mode);
    std::intptr_t m_fd = -1;  // file descriptor, or a Windows HANDLE
    uint64_t m_pos = 0;
    uint64_t m_written = 0;  // end of the bytes actually written
};

// Whether anything (a file, folder, link, even a dangling one) has this name.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Deletes a file recovery created and then abandoned (a stopped file).
bool RemoveFile(const std::string& path);
// The same for `name` inside the folder it was created in: a folder renamed
// or swapped for a link since is not followed to another file of that name.
bool RemoveFileIn(const TargetFolder& folder, const std::string& name);
// Bytes the current user may still write in the file system holding
// `folder`; nothing when the system will not say.
std::optional<uint64_t> FreeSpace(const std::string& folder);

// Refuses a target that would write onto the scanned source: `folder` is the
// folder the new file goes into (it must exist), `file` the full path when
// one file is saved (may be empty), `source` the source as the scan named it
// ("img", "img#N", "/dev/loop0", "/dev/loop0#2"; "C:" on Windows). A target
// is refused when its file system rests on any byte of the scanned volume:
// the image or device itself, or a loop device, partition or mount over an
// overlapping stretch of the same file or disk. Refused carries no text of
// its own: the caller shows the message for it.
// NotFound: the folder does not exist. OpenFailed: the source cannot be
// opened, so nothing can tell where it lies.
Result<void> CheckTargetOffSource(const std::string& folder, const std::string& file,
                                  const std::string& source);

// The same for a folder held open: the folder checked is the one written to.
Result<void> CheckFolderOffSource(const TargetFolder& folder, const std::string& source);

// Block devices are named by (major, minor).
using DeviceNumber = std::pair<uint32_t, uint32_t>;

// Bytes [begin, end) of what finally holds data: a regular file (named by
// the device and inode it lives on) or a whole disk. `end` is UINT64_MAX
// where the stretch runs to the end.
struct BackingRange {
    enum class Kind { File, Disk } kind = Kind::File;
    uint64_t a = 0, b = 0;  // st_dev and st_ino of a file; major and minor of a disk
    uint64_t begin = 0;
    uint64_t end = UINT64_MAX;
    bool Overlaps(const BackingRange& o) const {
        return kind == o.kind && a == o.a && b == o.b && begin < o.end && o.begin < end;
    }
};

// Where bytes [begin, end) of block device `d` really are: through
// partitions (to their disk, at the partition's start), loop devices (to
// their backing file, at the loop's offset and within its size limit) and
// device-mapper or RAID members (to each member, wholly). `sysfs` is the
// root of /sys/dev/block (a parameter so it can be faked).
std::vector<BackingRange> DeviceBacking(DeviceNumber d, uint64_t begin = 0, uint64_t end = UINT64_MAX,
                                        const std::string& sysfs = "/sys/dev/block");

// Whether a file system resting on the block devices `under` (the device it
// is mounted from and everything beneath it) would write onto the source
// device: the same device, a partition of it, or the disk it is a partition
// of. `sysfs` is the root of /sys/dev/block (a parameter so it can be faked).
bool DevicesOverlap(DeviceNumber source, const std::set<DeviceNumber>& under,
                    const std::string& sysfs = "/sys/dev/block");

// Whether a FILETIME (100 ns since 1601, UTC) is one to give a file: 0
// means "not set", and from 2^63 on no calendar holds it (Windows converts
// none of them), so a damaged record's time is left alone.
inline bool IsRestorableFileTime(uint64_t filetime) {
    return filetime != 0 && filetime <= static_cast<uint64_t>(INT64_MAX);
}

// Sets a file's times from FILETIMEs. Modification and access times always;
// the creation time only where the target file system takes it (ntfs-3g
// mounts), and silently not elsewhere. A time IsRestorableFileTime refuses
// is left as it is.
Result<void> SetFileTimes(const std::string& path, uint64_t creation, uint64_t modification,
                          uint64_t access);
// The same for `name` inside `folder`, not following a link.
Result<void> SetFileTimesIn(const TargetFolder& folder, const std::string& name, uint64_t creation,
                            uint64_t modification, uint64_t access);

}  // namespace salvora::platform
