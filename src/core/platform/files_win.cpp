// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <string>

#include "core/platform/files.h"
#include "core/platform/win_text.h"

namespace salvora::platform {
namespace {

namespace fs = std::filesystem;

// Builds the Error from GetLastError(), so it must run before any other system call that could
// overwrite that code. When the system reports that the name already exists, the code becomes
// Exists whatever the caller passed, so a CREATE_NEW collision can be told apart from other write
// failures.
Error LastError(ErrorCode code, const std::string& what) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) code = ErrorCode::Exists;
    return Error::Make(code, what + ": " + win::ErrorText(err));
}

// Closes a handle on every way out.
class Handle {
public:
    // Takes ownership of `h`; INVALID_HANDLE_VALUE means there is nothing to close.
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() {
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    // Closes at once so the caller can check the result, then marks the handle invalid so the
    // destructor does not close it a second time.
    bool Close() {
        const bool ok = CloseHandle(m_h) != 0;
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

}  // namespace

// GetModuleFileNameW returns the full buffer size when the path was cut short, so the buffer
// doubles (260, 520, 1040 ...) until the returned length fits. A return of 0 is a failure and
// yields an empty string.
std::string ProgramFolder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return win::Narrow(fs::path(buf).parent_path().wstring());
}

bool IsWritableFolder(const std::string& folder) {
    if (folder.empty()) return false;
    // Access rights on Windows are only known by trying: create a file that
    // goes away when it is closed.
    const std::wstring probe = (fs::path(win::Widen(folder)) / L".salvora-write-probe").wstring();
    // CREATE_NEW fails if the probe name is already taken, and the answer is then false.
    // FILE_FLAG_DELETE_ON_CLOSE lets the Handle destructor remove the probe file.
    Handle h(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return h.get() != INVALID_HANDLE_VALUE;
}

// The second argument is ignored: here the answer rests only on whether the folder takes a new
// file.
bool SettingsBesideProgram(const std::string& folder, const std::string&) {
    return IsWritableFolder(folder);
}

std::string UserConfigFolder() {
    wchar_t buf[MAX_PATH * 2];
    // When the buffer is too small, the returned count is the size needed, so n >= buffer size
    // means the value did not fit. A result of 0 means the variable is unset or empty; both cases
    // give an empty string.
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buf, static_cast<DWORD>(std::size(buf)));
    if (n == 0 || n >= std::size(buf)) return {};
    return win::Narrow(std::wstring(buf, n));
}

// Writes to a temporary file in the target's own folder, flushes it, closes it, then renames it
// over `pathIn`. A reader therefore sees the old contents or the new, never a partial file, and
// the rename stays within one volume.
Result<void> ReplaceFileContents(const std::string& pathIn, std::string_view bytes) {
    const fs::path path(win::Widen(pathIn));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error::Make(ErrorCode::WriteFailed, win::Narrow(folder.wstring()) + ": " + ec.message());

    std::wstring tmp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    // Tries names such as ".settings.json.1234-0.tmp", then "-1" and so on, up to 100 tries. Only
    // ERROR_FILE_EXISTS moves on to the next number; any other failure ends the loop with the
    // handle still invalid.
    for (unsigned attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = (folder / (L"." + path.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
                         L"-" + std::to_wstring(attempt) + L".tmp"))
                  .wstring();
        raw = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    Handle file(raw);
    if (file.get() == INVALID_HANDLE_VALUE) return LastError(ErrorCode::WriteFailed, win::Narrow(tmp));
    // The error is taken before Close and DeleteFileW, which would otherwise replace the
    // last-error code.
    auto fail = [&] {
        Error e = LastError(ErrorCode::WriteFailed, win::Narrow(tmp));
        file.Close();
        DeleteFileW(tmp.c_str());
        return e;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a DWORD count, so writes go in chunks of at most 1 GiB. Progress follows
        // `written`, so a short write is continued from where it stopped.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) return fail();
        done += written;
    }
    if (!FlushFileBuffers(file.get())) return fail();
    // Delayed write errors can surface only at close. Close already invalidated the handle, so the
    // failure path only deletes the temporary file.
    if (!file.Close()) {
        Error e = LastError(ErrorCode::WriteFailed, win::Narrow(tmp));
        DeleteFileW(tmp.c_str());
        return e;
    }
    // MOVEFILE_WRITE_THROUGH returns only once the move has reached the disk. If the move fails,
    // the old file is left as it was.
    if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Error e = LastError(ErrorCode::WriteFailed, pathIn);
        DeleteFileW(tmp.c_str());
        return e;
    }
    return {};
}

Result<void> RenameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
    if (!MoveFileExW(win::Widen(from).c_str(), win::Widen(to).c_str(), 0))
        return LastError(ErrorCode::WriteFailed, from);
    return {};
}

// No pkexec here: a program started elevated acts for the administrator.
void AsInvokingUser(const std::function<void()>& work) { work(); }

}  // namespace salvora::platform
#endif
