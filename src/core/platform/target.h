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

#include "core/common/bytes.h"
#include "core/common/result.h"

namespace salvora::platform {

// A recovered file being written. Closed on every path out (RAII).
class TargetFile {
public:
    enum class Mode {
        CreateNew,  // fails with Exists when the path exists: never replaces anything
        Replace,    // the user chose this path in a save dialog
    };
    static Result<TargetFile> Create(const std::string& path, Mode mode);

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
    std::intptr_t m_fd = -1;  // file descriptor, or a Windows HANDLE
    uint64_t m_pos = 0;
    uint64_t m_written = 0;  // end of the bytes actually written
};

// Whether anything (a file, folder, link, even a dangling one) has this name.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Deletes a file recovery created and then abandoned (a stopped file).
bool RemoveFile(const std::string& path);
// Bytes the current user may still write in the file system holding
// `folder`; nothing when the system will not say.
std::optional<uint64_t> FreeSpace(const std::string& folder);

// Refuses a target that would write onto the scanned source: `folder` is the
// folder the new file goes into (it must exist), `file` the full path when
// one file is saved (may be empty), `source` the file or device the volume
// was opened from (the disk image for "img#N"; "C:" on Windows). Refused
// carries no text of its own: the caller shows the message for it.
// NotFound: the folder does not exist.
Result<void> CheckTargetOffSource(const std::string& folder, const std::string& file,
                                  const std::string& source);

// Block devices are named by (major, minor).
using DeviceNumber = std::pair<uint32_t, uint32_t>;

// Whether a file system resting on the block devices `under` (the device it
// is mounted from and everything beneath it) would write onto the source
// device: the same device, a partition of it, or the disk it is a partition
// of. `sysfs` is the root of /sys/dev/block (a parameter so it can be faked).
bool DevicesOverlap(DeviceNumber source, const std::set<DeviceNumber>& under,
                    const std::string& sysfs = "/sys/dev/block");

// Sets a file's times from FILETIMEs (100 ns since 1601, UTC). Modification
// and access times always; the creation time only where the target file
// system takes it (ntfs-3g mounts), and silently not elsewhere.
Result<void> SetFileTimes(const std::string& path, uint64_t creation, uint64_t modification,
                          uint64_t access);

}  // namespace salvora::platform
