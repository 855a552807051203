// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/fsuid.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <filesystem>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/platform.h"

namespace salvora::platform {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor on every way out; Release() hands it back.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

Error SystemError(ErrorCode code, const std::string& what, int err) {
    return Error::Make(code, what + ": " + SystemErrorText(err));
}

}  // namespace

std::string ProgramFolder() {
#ifdef __linux__
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
#else
    return {};
#endif
}

bool IsWritableFolder(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool SettingsBesideProgram(const std::string& folder, const std::string& fileName) {
    if (folder.empty()) return false;
    struct stat st {};
    return ::stat((fs::path(folder) / fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string UserConfigFolder() {
    // The XDG base-directory rules ignore a relative $XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    std::string homeDir = home && home[0] == '/' ? home : "";
    if (homeDir.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
    }
    if (homeDir.empty()) return {};
    return (fs::path(homeDir) / ".config").string();
}

Result<void> ReplaceFileContents(const std::string& pathIn, std::string_view bytes) {
    std::error_code ec;
    fs::path path(pathIn);
    // Write through a symbolic link to its target rather than replacing the link.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path target = fs::weakly_canonical(path, ec);
        if (ec) return Error::Make(ErrorCode::OpenFailed, pathIn + ": " + ec.message());
        path = target;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    if (ec) return Error::Make(ErrorCode::WriteFailed, folder.string() + ": " + ec.message());

    std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Fd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) return SystemError(ErrorCode::WriteFailed, tmpl, errno);
    const std::string tmpPath(name.data());
    auto fail = [&](int err) {
        ::close(fd.Release());
        ::unlink(tmpPath.c_str());
        return SystemError(ErrorCode::WriteFailed, tmpPath, err);
    };

    // Keep the permissions of the file being replaced.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) (void)::fchmod(fd.get(), old.st_mode & 07777);

    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (::close(fd.Release()) != 0) {
        const int err = errno;
        ::unlink(tmpPath.c_str());
        return SystemError(ErrorCode::WriteFailed, tmpPath, err);
    }
    if (::rename(tmpPath.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpPath.c_str());
        return SystemError(ErrorCode::WriteFailed, path.string(), err);
    }
    return {};
}

Result<void> RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    if (err == EEXIST) return Error::Make(ErrorCode::Exists, to + ": " + SystemErrorText(err));
    // File systems without the flag say EINVAL (or ENOSYS on old kernels):
    // fall back to link and unlink, which also refuse an existing name.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return SystemError(ErrorCode::WriteFailed, from, err);
#endif
    if (::link(from.c_str(), to.c_str()) != 0) {
        const int err2 = errno;
        if (err2 == EEXIST) return Error::Make(ErrorCode::Exists, to + ": " + SystemErrorText(err2));
        return SystemError(ErrorCode::WriteFailed, from, err2);
    }
    if (::unlink(from.c_str()) != 0) {
        const int err2 = errno;
        ::unlink(to.c_str());  // leave the file under its old name only
        return SystemError(ErrorCode::WriteFailed, from, err2);
    }
    return {};
}

void AsInvokingUser(const std::function<void()>& work) {
#ifdef __linux__
    // pkexec puts the asking user's id into PKEXEC_UID of the program it runs.
    const char* text = std::getenv("PKEXEC_UID");
    uid_t uid = 0;
    const char* end = text ? text + std::char_traits<char>::length(text) : nullptr;
    const bool isUser = text && *text && std::from_chars(text, end, uid).ptr == end && uid != 0;
    if (::geteuid() != 0 || !isUser) {
        work();
        return;
    }
    gid_t gid = static_cast<gid_t>(-1);  // setfsgid(-1) only reports the current value
    if (const passwd* pw = ::getpwuid(uid)) gid = pw->pw_gid;
    // The file-system ids alone: the process stays root for the devices it
    // reads. Group first, user second; back in the opposite order.
    struct Restore {
        int gid, uid;
        ~Restore() {
            ::setfsuid(static_cast<uid_t>(uid));
            ::setfsgid(static_cast<gid_t>(gid));
        }
    } restore{::setfsgid(gid), ::setfsuid(uid)};
    work();
#else
    work();
#endif
}

}  // namespace salvora::platform
#endif
