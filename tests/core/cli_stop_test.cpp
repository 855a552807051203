// SPDX-License-Identifier: GPL-3.0-or-later
// salvora-cli stopped by SIGINT: output stays whole, nothing half-written
// is left in the target, the exit code says it was stopped.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "fixtures.h"
#include "recovery_test_util.h"

namespace salvora {
namespace {

using namespace test;

struct Child {
    pid_t pid = -1;
    int out = -1;  // read ends
    int err = -1;
};

// Starts salvora-cli with stdout and stderr on pipes. With `sigintPending`
// SIGINT is blocked in the child and sent at once: it is delivered when the
// program installs its handler, before any work, whatever the timing.
Child Spawn(const std::vector<std::string>& args, bool sigintPending, int outCapacity = 0) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    if (outCapacity > 0) (void)::fcntl(out[1], F_SETPIPE_SZ, outCapacity);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    // Blocked before the fork, so the child never runs without the mask.
    if (sigintPending) ::pthread_sigmask(SIG_BLOCK, &block, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        std::vector<char*> argv{const_cast<char*>(SALVORA_CLI_PATH)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(SALVORA_CLI_PATH, argv.data());
        ::_exit(127);
    }
    if (sigintPending) {
        ::kill(pid, SIGINT);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    ::close(out[1]);
    ::close(err[1]);
    return {pid, out[0], err[0]};
}

std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return s;
}

struct Ended {
    int exitCode = -1;
    std::string out, err;
};

Ended Finish(Child c) {
    Ended e;
    // stderr is small; read stdout first so a full pipe cannot block the child.
    e.out = ReadAll(c.out);
    e.err = ReadAll(c.err);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return e;
}

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class CliStop : public ::testing::Test {
protected:
    void SetUp() override {
        image = UnpackedImage("c4096.img.gz");
        if (image.empty()) GTEST_SKIP() << "c4096 fixture missing";
    }
    std::string image;
};

TEST_F(CliStop, ScanStoppedBeforeTheWalkKeepsTheCsvWhole) {
    const Ended e = Finish(Spawn({"scan", image, "--csv"}, true));
    EXPECT_EQ(e.exitCode, 130) << e.err;
    const auto lines = Lines(e.out);
    ASSERT_EQ(lines.size(), 1u) << e.out;  // the header and no row
    EXPECT_TRUE(lines[0].starts_with("record,sequence,name"));
    EXPECT_TRUE(e.out.ends_with("\n"));
    EXPECT_NE(e.err.find("已停止"), std::string::npos) << e.err;
}

// The child blocks writing into a full pipe in the middle of its rows; the
// signal lands there, inside a write. The rows out are whole.
TEST_F(CliStop, ScanStoppedWhileWritingEndsOnAWholeRow) {
    Child c = Spawn({"scan", image, "--json"}, false, 4096);
    ASSERT_GT(c.pid, 0);
    const int capacity = ::fcntl(c.out, F_GETPIPE_SZ);
    if (capacity > 4096) GTEST_SKIP() << "pipe capacity cannot be made small here";
    // Wait until the pipe is nearly full: the child is blocked in a write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int queued = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ::ioctl(c.out, FIONREAD, &queued);
        if (queued > capacity - 200) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(queued, capacity - 200) << "the scan never filled the pipe";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(c.pid, SIGINT);
    const Ended e = Finish(c);
    EXPECT_EQ(e.exitCode, 130) << e.err;
    const auto lines = Lines(e.out);
    EXPECT_TRUE(e.out.ends_with("}\n"));
    for (const auto& l : lines) EXPECT_TRUE(l.starts_with("{\"record\":") && l.ends_with("}")) << l;
}

TEST_F(CliStop, RecoverStoppedLeavesNothingHalfWritten) {
    TempDir out;
    const Ended e = Finish(Spawn({"recover", image, "--to", out.path().string(), "--record", "75"}, true));
    EXPECT_EQ(e.exitCode, 130) << e.err;
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    EXPECT_NE(e.err.find("已停止"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("已停止。共恢复文件0个, 成功0个, 失败0个"), std::string::npos) << e.err;
}

}  // namespace
}  // namespace salvora
#endif
