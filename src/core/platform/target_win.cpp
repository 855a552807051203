// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/platform/target.h"

namespace salvora::platform {
namespace {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

Error LastError(ErrorCode code) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) code = ErrorCode::Exists;
    return Error::Make(code, "Windows error " + std::to_string(err));
}

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() {
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    bool ok() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

HANDLE H(std::intptr_t v) { return reinterpret_cast<HANDLE>(v); }

// Volume GUID path ("\\?\Volume{...}\") of the volume holding `path`.
std::wstring VolumeOf(const std::wstring& path) {
    wchar_t mount[MAX_PATH + 1], guid[MAX_PATH + 1];
    if (!GetVolumePathNameW(path.c_str(), mount, MAX_PATH)) return {};
    if (!GetVolumeNameForVolumeMountPointW(mount, guid, MAX_PATH)) return {};
    return guid;
}

// Disk number of a volume or disk device ("\\.\C:", "\\.\PhysicalDrive1").
std::optional<DWORD> DiskNumber(const std::wstring& device) {
    Handle h(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h.ok()) return std::nullopt;
    STORAGE_DEVICE_NUMBER n{};
    DWORD got = 0;
    if (!DeviceIoControl(h.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &n, sizeof n, &got, nullptr))
        return std::nullopt;
    return n.DeviceNumber;
}

// (volume serial, file index): one file under any of its names.
std::optional<std::pair<DWORD, ULONGLONG>> FileId(const std::wstring& path) {
    Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.ok() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return std::pair{info.dwVolumeSerialNumber,
                     (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

FILETIME Ft(uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

}  // namespace

Result<TargetFile> TargetFile::Create(const std::string& path, Mode mode) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           mode == Mode::CreateNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError(ErrorCode::OpenFailed);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return Error::Make(ErrorCode::OpenFailed, "not a regular file");
    }
    return TargetFile(reinterpret_cast<std::intptr_t>(h));
}

TargetFile::TargetFile(TargetFile&& o) noexcept : m_fd(o.m_fd), m_pos(o.m_pos), m_written(o.m_written) {
    o.m_fd = -1;
}

TargetFile& TargetFile::operator=(TargetFile&& o) noexcept {
    if (this != &o) {
        if (m_fd != -1) CloseHandle(H(m_fd));
        m_fd = o.m_fd;
        m_pos = o.m_pos;
        m_written = o.m_written;
        o.m_fd = -1;
    }
    return *this;
}

TargetFile::~TargetFile() {
    if (m_fd != -1) CloseHandle(H(m_fd));
}

Result<void> TargetFile::Write(ByteSpan data) {
    if (m_fd == -1) return Error::Make(ErrorCode::WriteFailed, "file is closed", m_pos);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(m_pos);
    if (!SetFilePointerEx(H(m_fd), at, nullptr, FILE_BEGIN)) return LastError(ErrorCode::WriteFailed);
    size_t done = 0;
    while (done < data.size()) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(H(m_fd), data.data() + done, want, &wrote, nullptr) || wrote == 0)
            return LastError(ErrorCode::WriteFailed);
        done += wrote;
    }
    m_pos += done;
    m_written = m_pos;
    return {};
}

Result<void> TargetFile::Skip(uint64_t n) {
    if (n > static_cast<uint64_t>(INT64_MAX) - m_pos) return Error::Make(ErrorCode::Overflow, "file too large", m_pos);
    m_pos += n;  // unwritten bytes of an NTFS file read as zeros once the length covers them
    return {};
}

Result<void> TargetFile::Close() {
    if (m_fd == -1) return {};
    Result<void> r;
    if (m_pos > m_written) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(m_pos);
        if (!SetFilePointerEx(H(m_fd), at, nullptr, FILE_BEGIN) || !SetEndOfFile(H(m_fd)))
            r = LastError(ErrorCode::WriteFailed);
    }
    if (!CloseHandle(H(m_fd)) && r.ok()) r = LastError(ErrorCode::WriteFailed);
    m_fd = -1;
    return r;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
    const DWORD a = GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows has no sysfs: partitions and disks are told apart by device number.
bool DevicesOverlap(DeviceNumber source, const std::set<DeviceNumber>& under, const std::string&) {
    return under.count(source) != 0;
}

Result<void> CheckTargetOffSource(const std::string& folder, const std::string& file, const std::string& source) {
    if (!IsDirectory(folder)) return Error::Make(ErrorCode::NotFound, "target folder does not exist");
    const Error refused = Error::Make(ErrorCode::Refused, "target on the scanned source");
    const std::wstring wfolder = Wide(folder);
    // A drive ("C:", "\\.\C:") or a disk ("\\.\PhysicalDrive1").
    std::wstring device;
    if (source.size() == 2 && source[1] == ':') device = L"\\\\.\\" + Wide(source);
    else if (source.rfind("\\\\.\\", 0) == 0) device = Wide(source);
    if (!device.empty()) {
        if (device.size() == 6 && device[5] == L':') {
            const std::wstring vol = VolumeOf(device.substr(4) + L"\\");
            if (vol.empty() || vol == VolumeOf(wfolder)) return refused;
            return {};
        }
        // A whole disk: no volume on it may take the target.
        const auto disk = DiskNumber(device);
        const std::wstring vol = VolumeOf(wfolder);
        if (!disk || vol.empty()) return refused;  // cannot tell: do not risk it
        std::wstring volDevice = vol;
        if (!volDevice.empty() && volDevice.back() == L'\\') volDevice.pop_back();
        const auto targetDisk = DiskNumber(volDevice);
        if (!targetDisk || *targetDisk == *disk) return refused;
        return {};
    }
    // An image file: the target must not be that file.
    const auto src = FileId(Wide(source));
    if (!src) return Error::Make(ErrorCode::OpenFailed, "source not found");
    if (!file.empty() && FileId(Wide(file)) == src) return refused;
    return {};
}

Result<void> SetFileTimes(const std::string& path, uint64_t creation, uint64_t modification, uint64_t access) {
    const std::wstring w = Wide(path);
    // A read-only file takes no new times: clear the bit for the call, then
    // put it back.
    const DWORD attrs = GetFileAttributesW(w.c_str());
    const bool readOnly = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesW(w.c_str(), attrs & ~DWORD{FILE_ATTRIBUTE_READONLY});
    Result<void> r;
    {
        Handle h(CreateFileW(w.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        const FILETIME c = Ft(creation), a = Ft(access), m = Ft(modification);
        // A zero FILETIME leaves that time as it is.
        if (!h.ok() || !SetFileTime(h.get(), creation ? &c : nullptr, access ? &a : nullptr,
                                    modification ? &m : nullptr))
            r = LastError(ErrorCode::WriteFailed);
    }
    if (readOnly) SetFileAttributesW(w.c_str(), attrs);
    return r;
}

}  // namespace salvora::platform
#endif
