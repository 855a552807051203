// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the partition dialog shows, character for character.
#pragma once

namespace salvora::ui::text {

inline constexpr const char* kDiskCaption = "选择分区";
inline constexpr const char* kDiskColumnPartition = "分区";
inline constexpr const char* kDiskColumnFileSystem = "文件系统";
inline constexpr const char* kDiskOk = "确定";
inline constexpr const char* kDiskCancel = "取消";
inline constexpr const char* kDiskImage = "映像文件...";
inline constexpr const char* kDiskNoSelection = "没有选择";

// Devices this user may not read: the row's hint, the command that starts the
// program again with administrator rights, and the word when that fails.
inline constexpr const char* kDiskNeedsAdmin = "需要管理员权限";
inline constexpr const char* kDiskRunAsAdmin = "以管理员身份运行";
inline constexpr const char* kDiskRunAsAdminFailed = "无法以管理员身份运行";

// The file dialog behind "映像文件...".
inline constexpr const char* kPickImage = "扫描已删除文件";
inline constexpr const char* kImageFilter =
    "磁盘映像 (*.img *.dd *.raw *.bin *.ntfs *.001 *.E01 *.e01 *.Ex01 *.ex01 *.vhd *.VHD *.vhdx *.VHDX *.vmdk "
    "*.VMDK *.qcow2 *.qcow);;所有文件 (*)";
// A shadow copy's row: "(sdb1) 卷影副本 2 · 2026-11-02 10:31".
inline constexpr const char* kDiskSnapshot = "卷影副本";

}  // namespace salvora::ui::text
