// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixtures.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace salvora::test {

#ifdef _WIN32
// For cmd.exe, which _popen runs: double quotes, and names from tests never
// hold one.
std::string ShellQuote(const std::string& s) { return "\"" + s + "\""; }
#else
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}
#endif

std::string RunCommand(const std::string& cmd, int* status) {
    std::string out;
#ifdef _WIN32
    FILE* p = ::_popen(cmd.c_str(), "rb");
#else
    FILE* p = ::popen(cmd.c_str(), "r");
#endif
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
#ifdef _WIN32
    const int rc = ::_pclose(p);
    if (status) *status = rc;
#else
    const int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
    return out;
}

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

bool HaveTool(const std::string& name) { return !RunCommand("command -v " + ShellQuote(name)).empty(); }

std::string EmptyFile() {
#ifdef _WIN32
    const fs::path cache = fs::path(SALVORA_FIXTURE_CACHE_DIR);
    fs::create_directories(cache);
    const fs::path empty = cache / "empty.img";
    if (FILE* f = std::fopen(empty.string().c_str(), "wb")) std::fclose(f);
    return empty.string();
#else
    return "/dev/null";
#endif
}

std::string UnpackedImage(const std::string& archive, const std::string& member) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    fs::path src;
    if (archive.rfind("shared:", 0) == 0)
        src = fs::path(SALVORA_SHARED_TESTDATA_DIR) / archive.substr(7);
    else
        src = fs::path(SALVORA_TEST_DATA_DIR) / archive;
    if (!fs::exists(src)) return {};
    const fs::path cache = fs::path(SALVORA_FIXTURE_CACHE_DIR);
    fs::create_directories(cache);
    std::string name = src.filename().string();
    const bool isTar = name.ends_with(".tar.gz") || name.ends_with(".tgz");
#ifdef _WIN32
    // No gzip or tar here: the Linux side unpacks every archive into this
    // cache before the Windows run (tests/windows/unpack_fixtures.sh).
    fs::path out = cache / (isTar ? name + ".d" : name.substr(0, name.size() - 3));
    if (isTar) out /= member;
    if (!isTar && !name.ends_with(".gz")) out = src;
    return fs::exists(out) ? out.string() : std::string();
#else
    if (isTar) {
        const fs::path dir = cache / (name + ".d");
        const fs::path out = dir / member;
        if (!fs::exists(out)) {
            // ctest runs test processes side by side: unpack into a private
            // folder and move it into place in one step.
            const fs::path tmp = dir.string() + ".part." + std::to_string(::getpid());
            fs::create_directories(tmp);
            // GNU tar keeps the holes of sparse members.
            RunCommand("tar -xzf " + ShellQuote(src.string()) + " -C " + ShellQuote(tmp.string()));
            std::error_code ec;
            fs::rename(tmp, dir, ec);
            if (ec) fs::remove_all(tmp);  // another process got there first
        }
        return fs::exists(out) ? out.string() : std::string();
    }
    if (name.ends_with(".gz")) {
        const fs::path out = cache / name.substr(0, name.size() - 3);
        if (!fs::exists(out)) {
            const fs::path tmp = out.string() + ".part." + std::to_string(::getpid());
            int st = 0;
            // Keep zero runs as holes: some images are gigabytes of mostly nothing.
            RunCommand("gzip -dc " + ShellQuote(src.string()) + " | cp --sparse=always /dev/stdin " +
                           ShellQuote(tmp.string()),
                       &st);
            if (st != 0) return {};
            fs::rename(tmp, out);
        }
        return out.string();
    }
    return src.string();
#endif
}

}  // namespace salvora::test
