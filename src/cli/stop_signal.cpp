// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stop_signal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace salvora::cli {
namespace {

// Lock-free, so setting it is safe in a signal handler.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // A second Ctrl+C goes to the default handler, which ends the process.
    if (g_stop.exchange(true)) return FALSE;
    return TRUE;
}
#else
void OnSignal(int) { g_stop.store(true); }
#endif

}  // namespace

void InstallStopHandler() {
#ifdef _WIN32
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // Restarted system calls: a write in progress completes. The handler
    // falls back to the default after one signal, so a second Ctrl+C ends
    // a program that does not stop quickly enough.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A launcher may start the program with these signals blocked; Ctrl+C
    // would then do nothing at all. A signal already pending arrives now.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
#endif
}

const std::atomic<bool>& StopFlag() { return g_stop; }

}  // namespace salvora::cli
