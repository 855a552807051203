// SPDX-License-Identifier: GPL-3.0-or-later
// Text at the edge of the Windows API: the core is UTF-8, the wide ("W")
// functions take UTF-16, and the system's error texts come back in UTF-16.
// Only the platform's *_win.cpp files use these.
#pragma once
#ifdef _WIN32

#include <string>

namespace salvora::platform::win {

// UTF-8 to UTF-16; invalid sequences become U+FFFD (they cannot name an
// existing file, so opening such a name fails cleanly).
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// Text for a GetLastError() code: the program's own words for the reasons
// users meet often (system_reason.h), else the system's text without the
// trailing line break; "error N" when the system has none.
std::string ErrorText(unsigned long code);

// "C:", "c:", "C:\" or "C:/" name a whole volume: returns "C:" (upper case),
// or "" when `path` is not a bare drive.
std::string DriveOf(const std::string& path);

}  // namespace salvora::platform::win

#endif
