// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery targets on Windows: files written through CreateFileW, the check
// that a target does not lie on the scanned volume, and file times.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include <climits>
#include <cwctype>
#include <optional>
#include <vector>

#include "core/platform/platform.h"
#include "core/platform/target.h"
#include "core/platform/win_text.h"

namespace salvora::platform {
namespace {

Error WinError(ErrorCode code, DWORD err, uint64_t offset = 0) {
    // A full disk is told apart: the user can do something about it.
    if (code == ErrorCode::WriteFailed && (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL))
        code = ErrorCode::NoSpace;
    return Error::Make(code, win::ErrorText(err), offset);
}

// TargetFile keeps a C runtime descriptor: it owns the HANDLE it wraps
// (_close closes both), and "closed" is -1 as on every other system.
HANDLE HandleOf(std::intptr_t fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(static_cast<int>(fd))); }
int CloseFd(std::intptr_t fd) { return ::_close(static_cast<int>(fd)); }

std::wstring FullPath(const std::wstring& path) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    const DWORD m = ::GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    if (m == 0 || m >= n) return path;
    out.resize(m);
    return out;
}

// Folder of a full path, root kept whole: "X:\a\b.txt" -> "X:\a", "X:\b" -> "X:\".
std::wstring ParentOf(const std::wstring& full) {
    const auto sep = full.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return L".";
    if (sep > 0 && full[sep - 1] == L':') return full.substr(0, sep + 1);
    return full.substr(0, sep);
}

std::wstring Upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The volume a path lies on: its mount point ("X:\", or a folder where a
// volume is mounted), the volume's GUID name and its serial number, each
// empty or absent when the system cannot tell (Wine has no GUID names and
// gives one serial to many drives).
struct VolumeId {
    std::wstring root;
    std::wstring guid;
    std::optional<DWORD> serial;
};

VolumeId VolumeOf(const std::wstring& path) {
    VolumeId v;
    wchar_t root[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1)) return v;
    v.root = Upper(root);
    wchar_t guid[64] = {};
    if (::GetVolumeNameForVolumeMountPointW(root, guid, 64)) v.guid = Upper(guid);
    DWORD serial = 0;
    if (::GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) && serial)
        v.serial = serial;
    return v;
}

// Wine gives every drive backed by a host folder the same made-up serial.
bool UnderWine() {
    static const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

bool SameVolume(const VolumeId& a, const VolumeId& b) {
    if (!a.root.empty() && a.root == b.root) return true;
    if (!a.guid.empty() && !b.guid.empty()) return a.guid == b.guid;
    // No GUID names to compare: the serial is the best the system offers.
    return !UnderWine() && a.serial && b.serial && *a.serial == *b.serial;
}

// Identity of an existing file: its volume's serial and its file index.
std::optional<std::pair<DWORD, uint64_t>> FileIdentity(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!ok) return std::nullopt;
    return std::pair{info.dwVolumeSerialNumber,
                     (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// "\\.\PhysicalDriveN" (a whole disk): N.
std::optional<DWORD> DiskNumberOf(const std::string& path) {
    const std::string prefix = "\\\\.\\PhysicalDrive";
    if (path.size() <= prefix.size() || _strnicmp(path.c_str(), prefix.c_str(), prefix.size()) != 0)
        return std::nullopt;
    DWORD n = 0;
    for (size_t i = prefix.size(); i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9' || n > 100000) return std::nullopt;
        n = n * 10 + static_cast<DWORD>(path[i] - '0');
    }
    return n;
}

// Whether the volume mounted at `root` has an extent on disk `disk`; nullopt
// when the system does not say (the query needs the volume opened).
std::optional<bool> VolumeOnDisk(const std::wstring& root, DWORD disk) {
    std::wstring dev = root;
    if (!dev.empty() && dev.back() == L'\\') dev.pop_back();
    if (dev.size() == 2 && dev[1] == L':') dev = L"\\\\.\\" + dev;
    else if (dev.rfind(L"\\\\?\\", 0) != 0) return std::nullopt;
    HANDLE h = ::CreateFileW(dev.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<std::byte> buf(sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT));
    DWORD got = 0;
    const bool ok = ::DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buf.data(),
                                      static_cast<DWORD>(buf.size()), &got, nullptr);
    ::CloseHandle(h);
    if (!ok) return std::nullopt;
    const auto* ext = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buf.data());
    for (DWORD i = 0; i < ext->NumberOfDiskExtents && i < 32; ++i)
        if (ext->Extents[i].DiskNumber == disk) return true;
    return false;
}

// The file or device behind a source name: "img#N" names partition N of img.
std::string SourcePath(const std::string& source) {
    if (::GetFileAttributesW(win::Widen(source).c_str()) != INVALID_FILE_ATTRIBUTES) return source;
    const auto hash = source.rfind('#');
    if (hash == std::string::npos || hash + 1 == source.size() ||
        source.find_first_not_of("0123456789", hash + 1) != std::string::npos)
        return source;
    return source.substr(0, hash);
}

// A source drive as a volume root: "X:" or "\\.\X:" -> "X:\".
std::wstring DriveRoot(const std::string& source) {
    std::string drive = win::DriveOf(source);
    if (drive.empty() && source.size() == 6 && source.rfind("\\\\.\\", 0) == 0)
        drive = win::DriveOf(source.substr(4));
    return drive.empty() ? std::wstring() : win::Widen(drive + "\\");
}

FILETIME ToFileTime(uint64_t t) {
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

}  // namespace

Result<TargetFolder> TargetFolder::Open(const std::string& path) {
    const std::wstring wide = win::Widen(path);
    if (wide.empty()) return WinError(ErrorCode::OpenFailed, ERROR_INVALID_NAME);
    // Held without FILE_SHARE_DELETE: while it is open the folder can be
    // neither renamed nor removed, so nothing can take its place.
    HANDLE h = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return WinError(ErrorCode::OpenFailed, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        return WinError(ErrorCode::OpenFailed, ERROR_DIRECTORY);
    }
    return TargetFolder(path, reinterpret_cast<std::intptr_t>(h));
}

TargetFolder::TargetFolder(TargetFolder&& o) noexcept : m_path(std::move(o.m_path)), m_fd(o.m_fd) { o.m_fd = -1; }

TargetFolder& TargetFolder::operator=(TargetFolder&& o) noexcept {
    if (this != &o) {
        if (m_fd != -1) ::CloseHandle(reinterpret_cast<HANDLE>(m_fd));
        m_path = std::move(o.m_path);
        m_fd = o.m_fd;
        o.m_fd = -1;
    }
    return *this;
}

TargetFolder::~TargetFolder() {
    if (m_fd != -1) ::CloseHandle(reinterpret_cast<HANDLE>(m_fd));
}

namespace {

std::string PathIn(const TargetFolder& folder, const std::string& name) {
    const std::string& dir = folder.Path();
    if (dir.empty() || dir.back() == '\\' || dir.back() == '/') return dir + name;
    return dir + "\\" + name;
}

}  // namespace

Result<TargetFolder> TargetFolder::MakeIn(const TargetFolder& parent, const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return Error::Make(ErrorCode::OpenFailed, "not a folder name");
    const std::wstring wide = win::Widen(PathIn(parent, name));
    if (wide.empty()) return WinError(ErrorCode::OpenFailed, ERROR_INVALID_NAME);
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
        const DWORD e = ::GetLastError();
        return WinError(e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? ErrorCode::Exists : ErrorCode::OpenFailed, e);
    }
    return OpenIn(parent, name);
}

Result<TargetFolder> TargetFolder::OpenIn(const TargetFolder& parent, const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return Error::Make(ErrorCode::OpenFailed, "not a folder name");
    const std::string path = PathIn(parent, name);
    const std::wstring wide = win::Widen(path);
    // A junction or link in its place is not followed.
    const DWORD attr = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return Error::Make(ErrorCode::OpenFailed, "not a folder");
    return Open(path);
}

Result<TargetFile> TargetFile::CreateIn(const TargetFolder& folder, const std::string& name, Mode mode) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return Error::Make(ErrorCode::OpenFailed, "not a file name");
    return Create(PathIn(folder, name), mode);
}

Result<TargetFile> TargetFile::Create(const std::string& path, Mode mode) {
    const std::wstring wide = win::Widen(path);
    if (wide.empty()) return WinError(ErrorCode::OpenFailed, ERROR_INVALID_NAME);
    if (mode == Mode::Replace) {
        // Replacing follows no link and fills no folder or device.
        const DWORD attr = ::GetFileAttributesW(wide.c_str());
        if (attr != INVALID_FILE_ATTRIBUTES &&
            (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
            return Error::Make(ErrorCode::OpenFailed, "not a regular file");
    }
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             mode == Mode::CreateNew ? CREATE_NEW : CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        const bool exists = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
        return WinError(exists ? ErrorCode::Exists : ErrorCode::OpenFailed, e);
    }
    // Device names ("CON", "COM1") open as character devices: no file to fill.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return Error::Make(ErrorCode::OpenFailed, "not a regular file");
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return Error::Make(ErrorCode::OpenFailed, "out of file descriptors");
    }
    return TargetFile(fd);
}

TargetFile::TargetFile(TargetFile&& o) noexcept : m_fd(o.m_fd), m_pos(o.m_pos), m_written(o.m_written) {
    o.m_fd = -1;
}

TargetFile& TargetFile::operator=(TargetFile&& o) noexcept {
    if (this != &o) {
        if (m_fd >= 0) CloseFd(m_fd);
        m_fd = o.m_fd;
        m_pos = o.m_pos;
        m_written = o.m_written;
        o.m_fd = -1;
    }
    return *this;
}

TargetFile::~TargetFile() {
    if (m_fd >= 0) CloseFd(m_fd);
}

Result<void> TargetFile::Write(ByteSpan data) {
    if (m_fd < 0) return Error::Make(ErrorCode::WriteFailed, "file is closed", m_pos);
    const HANDLE h = HandleOf(m_fd);
    size_t done = 0;
    while (done < data.size()) {
        const uint64_t at = m_pos + done;
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(at);
        ov.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(h, data.data() + done, want, &put, &ov))
            return WinError(ErrorCode::WriteFailed, ::GetLastError(), at);
        if (put == 0) return WinError(ErrorCode::WriteFailed, ERROR_DISK_FULL, at);
        done += put;
    }
    m_pos += done;
    m_written = m_pos;
    return {};
}

Result<void> TargetFile::Skip(uint64_t n) {
    if (n > static_cast<uint64_t>(INT64_MAX) - m_pos)
        return Error::Make(ErrorCode::Overflow, "file too large", m_pos);
    if (n && m_fd >= 0) {
        // NTFS leaves unwritten ranges as holes only in a sparse file; where
        // the file system has none (FAT), zeros are written instead.
        DWORD got = 0;
        (void)::DeviceIoControl(HandleOf(m_fd), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
    }
    m_pos += n;
    return {};
}

Result<void> TargetFile::Close() {
    if (m_fd < 0) return {};
    Result<void> r;
    const HANDLE h = HandleOf(m_fd);
    // A trailing hole exists only once the length says so.
    if (m_pos > m_written) {
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(m_pos);
        if (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h))
            r = WinError(ErrorCode::WriteFailed, ::GetLastError(), m_written);
    }
    // Delayed write errors surface here, not at close.
    if (!::FlushFileBuffers(h) && r.ok()) r = WinError(ErrorCode::WriteFailed, ::GetLastError(), m_pos);
    const std::intptr_t fd = m_fd;
    m_fd = -1;
    if (CloseFd(fd) != 0 && r.ok()) r = Error::Make(ErrorCode::WriteFailed, "close failed", m_pos);
    return r;
}

bool PathExists(const std::string& path) {
    // A link counts, even a dangling one: attributes are the link's own.
    return ::GetFileAttributesW(win::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
    const DWORD attr = ::GetFileAttributesW(win::Widen(path).c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) {
    return ::DeleteFileW(win::Widen(path).c_str()) != 0;
}

// The folder is held by its path here (a folder in use cannot be renamed).
bool RemoveFileIn(const TargetFolder& folder, const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return false;
    return RemoveFile(PathIn(folder, name));
}

std::optional<uint64_t> FreeSpace(const std::string& folder) {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(win::Widen(folder).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return static_cast<uint64_t>(available.QuadPart);
}

// Windows names no block devices by number: only the same device overlaps.
bool DevicesOverlap(DeviceNumber source, const std::set<DeviceNumber>& under, const std::string&) {
    return under.count(source) != 0;
}

Result<void> CheckTargetOffSource(const std::string& folder, const std::string& file,
                                  const std::string& source) {
    const std::wstring dir = FullPath(win::Widen(folder));
    const DWORD attr = ::GetFileAttributesW(dir.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return WinError(ErrorCode::NotFound, ::GetLastError());
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) return WinError(ErrorCode::NotFound, ERROR_DIRECTORY);
    const Error refused = Error::Make(ErrorCode::Refused, "target on the scanned source");

    // The folders the file lands in: the one named, and the file's own
    // (callers that split a path at '/' alone name the wrong one here).
    std::vector<std::wstring> folders{dir};
    const std::wstring target = file.empty() ? std::wstring() : FullPath(win::Widen(file));
    if (!target.empty()) folders.push_back(ParentOf(target));

    if (const std::wstring root = DriveRoot(source); !root.empty()) {
        const VolumeId scanned = VolumeOf(root);
        VolumeId named;
        named.root = Upper(root);
        for (const auto& f : folders) {
            const VolumeId v = VolumeOf(f);
            if (v.root.empty()) return WinError(ErrorCode::OpenFailed, ::GetLastError());  // cannot tell
            if (SameVolume(v, named) || SameVolume(v, scanned)) return refused;
        }
        return {};
    }
    const std::string path = SourcePath(source);
    if (const auto disk = DiskNumberOf(path)) {
        for (const auto& f : folders) {
            const auto on = VolumeOnDisk(VolumeOf(f).root, *disk);
            if (!on || *on) return refused;  // on that disk, or cannot tell: do not risk it
        }
        return {};
    }
    // An image file: the target must not be the image itself.
    const auto src = FileIdentity(win::Widen(path));
    if (!src) return WinError(ErrorCode::OpenFailed, ::GetLastError());  // cannot tell: do not risk it
    if (!target.empty() && FileIdentity(target) == src) return refused;
    return {};
}

Result<void> CheckFolderOffSource(const TargetFolder& folder, const std::string& source) {
    return CheckTargetOffSource(folder.Path(), {}, source);
}

Result<void> SetFileTimes(const std::string& path, uint64_t creation, uint64_t modification,
                          uint64_t access) {
    // The link itself, not what it points to; folders need backup semantics.
    HANDLE h = ::CreateFileW(win::Widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return WinError(ErrorCode::WriteFailed, ::GetLastError());
    // A null pointer leaves that time alone.
    const FILETIME c = ToFileTime(creation), m = ToFileTime(modification), a = ToFileTime(access);
    const bool ok = ::SetFileTime(h, IsRestorableFileTime(creation) ? &c : nullptr,
                                  IsRestorableFileTime(access) ? &a : nullptr,
                                  IsRestorableFileTime(modification) ? &m : nullptr);
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (!ok) return WinError(ErrorCode::WriteFailed, err);
    return {};
}

Result<void> SetFileTimesIn(const TargetFolder& folder, const std::string& name, uint64_t creation,
                            uint64_t modification, uint64_t access) {
    return SetFileTimes(PathIn(folder, name), creation, modification, access);
}

}  // namespace salvora::platform
#endif
