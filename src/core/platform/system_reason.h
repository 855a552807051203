// SPDX-License-Identifier: GPL-3.0-or-later
// The reasons users meet most often when the system refuses a file or a
// device, in the program's language. Any other reason is shown in the
// system's own words.
#pragma once

namespace salvora::msg {

inline constexpr const char* kReasonNotFound = "文件不存在";
inline constexpr const char* kReasonAccessDenied = "没有访问权限";
inline constexpr const char* kReasonBusy = "设备或文件正被其他程序占用";
inline constexpr const char* kReasonIoError = "读写出错(I/O错误)";
inline constexpr const char* kReasonNoDevice = "设备不存在或没有就绪";
inline constexpr const char* kReasonIsFolder = "这是文件夹，不是映像文件或磁盘";
inline constexpr const char* kReasonIsPipe = "这是管道，不是映像文件或磁盘";
inline constexpr const char* kReasonDiskFull = "磁盘空间不足";
inline constexpr const char* kReasonReadOnly = "磁盘是只读的";
inline constexpr const char* kReasonNameTooLong = "文件名太长";
inline constexpr const char* kReasonBadName = "文件名无效";
inline constexpr const char* kReasonExists = "文件已存在";
inline constexpr const char* kReasonNoMemory = "内存不足";
inline constexpr const char* kReasonFileTooLarge = "文件太大，目标磁盘放不下";

}  // namespace salvora::msg

namespace salvora::platform {

// The program's text for an error number of the system (errno; on Windows a
// GetLastError() code), or nullptr when it has none of its own for it.
const char* SystemReason(int err);

}  // namespace salvora::platform
