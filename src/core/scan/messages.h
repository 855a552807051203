// SPDX-License-Identifier: GPL-3.0-or-later
// Texts the user sees when a volume cannot be prepared.
#pragma once

namespace salvora::msg {

inline constexpr const char* kCannotOpenDisk = "无法打开磁盘";
inline constexpr const char* kBootSectorReadError = "读取DBR扇区出错";
inline constexpr const char* kNotNtfs = "所选分区不是NTFS文件系统";

// Reasons given under those texts, after the source's name. Reasons of the
// system (file not found, permission denied, ...) are in
// platform/system_reason.h.
inline constexpr const char* kReasonTooShort = "映像文件太短，数据不完整";
inline constexpr const char* kReasonNoNtfsSignature = "引导扇区中没有NTFS标志";
inline constexpr const char* kReasonBadGeometry = "引导扇区中的扇区或簇大小无效";
inline constexpr const char* kReasonBadMft = "MFT的第一个记录已损坏";
inline constexpr const char* kReasonNoSuchPartition = "没有这个分区";

}  // namespace salvora::msg
