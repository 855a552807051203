// SPDX-License-Identifier: GPL-3.0-or-later
// Windows sources: image files, and raw volumes or disks ("C:", "\\.\C:",
// "\\.\PhysicalDrive1") opened read-only through CreateFileW.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which these need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <winioctl.h>

#include <cstdio>

#include <algorithm>
#include <cstring>

#include "core/common/bytes.h"
#include "core/platform/platform.h"
#include "core/platform/system_reason.h"
#include "core/platform/win_text.h"

namespace salvora::platform {
namespace {

// One ReadFile moves at most this much: the byte count is a DWORD, and a
// failing disk answers a smaller request sooner.
constexpr DWORD kMaxReadChunk = 64u << 20;
// Sector sizes Windows disks come in: 512 bytes, and 4096 for 4Kn drives.
constexpr uint32_t kSmallestSector = 512;
constexpr uint32_t kLargestSector = 4096;

class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    ~UniqueHandle() {
        if (valid()) ::CloseHandle(m_h);
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE get() const { return m_h; }
    HANDLE release() {
        HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE m_h;
};

// Reads at an absolute position through OVERLAPPED offsets, so no shared
// file pointer is moved. Stops early only at the end of the file or device.
Result<size_t> ReadRaw(HANDLE h, uint64_t pos, std::byte* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const uint64_t at = pos + done;
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(at);
        ov.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, kMaxReadChunk));
        DWORD got = 0;
        if (!::ReadFile(h, out + done, want, &got, &ov)) {
            const DWORD err = ::GetLastError();
            // A synchronous handle read with an offset at its end says so
            // with ERROR_HANDLE_EOF instead of a zero count.
            if (err == ERROR_HANDLE_EOF) break;
            return Error::Make(ErrorCode::ReadFailed, win::ErrorText(err), at);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

// A file or a device, read at any position into any buffer. A volume or a
// disk demands whole sectors at aligned positions into an aligned buffer
// (raw handles are never cached): OpenSourceReadOnly puts a
// SectorAlignedSource in front of those. Wine accepts any read, so only a
// real Windows shows a mistake here.
class WinSource final : public ByteSource {
public:
    WinSource(HANDLE h, uint64_t size, std::string label)
        : m_handle(h), m_size(size), m_label(std::move(label)) {}

    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        size_t want = out.size();
        if (m_size) {
            if (pos >= m_size) return size_t{0};
            want = static_cast<size_t>(std::min<uint64_t>(want, m_size - pos));
        }
        return ReadRaw(m_handle.get(), pos, out.data(), want);
    }
    uint64_t Size() const override { return m_size; }
    std::string Label() const override { return m_label; }

private:
    UniqueHandle m_handle;
    uint64_t m_size;
    std::string m_label;
};

bool IsDevicePath(const std::string& p) {
    return p.rfind("\\\\.\\", 0) == 0 || p.rfind("//./", 0) == 0;
}

template <typename T>
bool DeviceQuery(HANDLE h, DWORD code, T& out) {
    DWORD got = 0;
    return ::DeviceIoControl(h, code, nullptr, 0, &out, sizeof out, &got, nullptr) && got >= sizeof out;
}

}  // namespace

std::string SystemErrorText(int err) { return win::ErrorText(static_cast<unsigned long>(err)); }

bool StderrIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::vector<std::string> CommandLineArguments(int, char**) {
    std::vector<std::string> out;
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!wide) return out;
    for (int i = 1; i < n; ++i) out.push_back(win::Narrow(wide[i]));
    ::LocalFree(wide);
    return out;
}

// The large-page APIs of Windows need a privilege users do not have.
void PreferLargeMemoryPages(char** /*argv*/) {}
void UseLargeHeap() {}
void ReserveHeap(uint64_t /*bytes*/) {}

void UseUtf8StandardStreams() {
    ::SetConsoleOutputCP(CP_UTF8);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

Result<std::shared_ptr<ByteSource>> OpenSourceReadOnly(const std::string& path) {
    // A bare drive is the volume; "\\.\" followed by the drive is its raw
    // device path, as CreateFile wants it.
    const std::string drive = win::DriveOf(path);
    const std::string name = drive.empty() ? path : "\\\\.\\" + drive;
    const std::wstring wide = win::Widen(name);
    if (wide.empty()) return Error::Make(ErrorCode::OpenFailed, win::ErrorText(ERROR_INVALID_NAME));
    // Others may keep the volume open and writing: sharing everything is
    // what lets a mounted volume be read at all.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // Opening a folder fails with "access denied", which misleads.
        const DWORD attr = ::GetFileAttributesW(wide.c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
            return Error::Make(ErrorCode::OpenFailed, msg::kReasonIsFolder);
        return Error::Make(ErrorCode::OpenFailed, win::ErrorText(err));
    }
    UniqueHandle guard(h);
    if (::GetFileType(h) != FILE_TYPE_DISK)
        return Error::Make(ErrorCode::OpenFailed, win::ErrorText(ERROR_BAD_DEV_TYPE));

    LARGE_INTEGER fileSize{};
    if (!IsDevicePath(name)) {
        if (::GetFileSizeEx(h, &fileSize)) {
            return std::shared_ptr<ByteSource>(
                std::make_shared<WinSource>(guard.release(), static_cast<uint64_t>(fileSize.QuadPart), path));
        }
    }
    // A volume or a disk. Under Wine the disk ioctls fail and the size comes
    // from the file behind the device.
    uint64_t size = 0;
    GET_LENGTH_INFORMATION length{};
    if (DeviceQuery(h, IOCTL_DISK_GET_LENGTH_INFO, length) && length.Length.QuadPart > 0)
        size = static_cast<uint64_t>(length.Length.QuadPart);
    else if (::GetFileSizeEx(h, &fileSize) && fileSize.QuadPart > 0)
        size = static_cast<uint64_t>(fileSize.QuadPart);
    // Without the geometry ioctl (Wine), reads are aligned to the largest
    // sector size disks have: a whole number of every smaller one.
    uint32_t sector = kLargestSector;
    DISK_GEOMETRY geometry{};
    if (DeviceQuery(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, geometry) && IsPowerOfTwo(geometry.BytesPerSector) &&
        geometry.BytesPerSector >= kSmallestSector && geometry.BytesPerSector <= kLargestSector)
        sector = geometry.BytesPerSector;
    auto raw = std::make_shared<WinSource>(guard.release(), size, path);
    return std::shared_ptr<ByteSource>(std::make_shared<SectorAlignedSource>(std::move(raw), sector));
}

}  // namespace salvora::platform
#endif
