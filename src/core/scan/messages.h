// SPDX-License-Identifier: GPL-3.0-or-later
// Texts the user sees when a volume cannot be prepared.
#pragma once

namespace salvora::msg {

inline constexpr const char* kCannotOpenDisk = "无法打开磁盘";
inline constexpr const char* kBootSectorReadError = "读取DBR扇区出错";
inline constexpr const char* kNotNtfs = "所选分区不是NTFS文件系统";

}  // namespace salvora::msg
