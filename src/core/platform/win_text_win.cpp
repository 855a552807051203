// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>

#include "core/platform/system_reason.h"
#include "core/platform/win_text.h"

namespace salvora::platform::win {

// Two calls to the converter: the first, with no buffer, returns the length in UTF-16 units, and
// the second fills a string of exactly that size. Empty input, input longer than an int can count,
// or a failed conversion all give an empty string.
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The same two-pass pattern in the other direction, where n counts UTF-8 bytes: "é" is one UTF-16
// unit but needs 2 bytes.
std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty() || utf16.size() > INT_MAX) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                        nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

std::string ErrorText(unsigned long code) {
    if (const char* reason = SystemReason(static_cast<int>(code))) return reason;
    // FormatMessageW allocates the buffer itself and writes its address into buf, so the text is
    // copied out before LocalFree releases it.
    wchar_t* buf = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf) ::LocalFree(buf);
    // System texts end in "\r\n", sometimes after a space, and these are trimmed so the text can
    // sit inside a longer message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return Narrow(text);
}

std::string DriveOf(const std::string& path) {
    const bool letter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') ||
                                             (path[0] >= 'a' && path[0] <= 'z'));
    if (!letter || path[1] != ':') return {};
    // "d:\" passes here and becomes "D:", while "C:x" is rejected here and "C:\a" is rejected by
    // the next check.
    if (path.size() == 3 && path[2] != '\\' && path[2] != '/') return {};
    if (path.size() > 3) return {};
    // Lower case shifts by its offset from 'a', so 'd' - 'a' + 'A' gives 'D'; upper case stays as
    // it is.
    const char up = static_cast<char>(path[0] >= 'a' ? path[0] - 'a' + 'A' : path[0]);
    return std::string(1, up) + ":";
}

}  // namespace salvora::platform::win

#endif
