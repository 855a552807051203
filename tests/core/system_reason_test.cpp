// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the system's error numbers that users see.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#endif

#include "core/platform/platform.h"
#include "core/platform/system_reason.h"

namespace salvora {
namespace {

// The reasons users meet often read in the program's language; any other
// keeps the system's own words.
TEST(SystemErrorText, CommonReasonsInTheProgramsLanguage) {
    struct Case {
        int err;
        const char* text;
    };
#ifdef _WIN32
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, "文件不存在"},       {ERROR_PATH_NOT_FOUND, "文件不存在"},
        {ERROR_ACCESS_DENIED, "没有访问权限"},      {ERROR_SHARING_VIOLATION, "设备或文件正被其他程序占用"},
        {ERROR_CRC, "读写出错(I/O错误)"},          {ERROR_NOT_READY, "设备不存在或没有就绪"},
        {ERROR_DISK_FULL, "磁盘空间不足"},          {ERROR_WRITE_PROTECT, "磁盘是只读的"},
    };
    const int other = ERROR_INVALID_FUNCTION;
#else
    const Case cases[] = {
        {ENOENT, "文件不存在"},   {EACCES, "没有访问权限"},  {EPERM, "没有访问权限"},
        {EBUSY, "设备或文件正被其他程序占用"}, {EIO, "读写出错(I/O错误)"},
        {ENXIO, "设备不存在或没有就绪"}, {ENOSPC, "磁盘空间不足"}, {EROFS, "磁盘是只读的"},
        {EFBIG, "文件太大，目标磁盘放不下"},
    };
    const int other = EDOM;
#endif
    for (const auto& c : cases) EXPECT_EQ(platform::SystemErrorText(c.err), c.text) << c.err;
    const std::string words = platform::SystemErrorText(other);
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(platform::SystemReason(other), nullptr);
}

}  // namespace
}  // namespace salvora
