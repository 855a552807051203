// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the options window shows, character for character.
#pragma once

namespace salvora::ui::text::set {

inline constexpr const char* kCaption = "选项";
inline constexpr const char* kChkRecoverFileTime = "恢复后保留原来的文件时间";
inline constexpr const char* kChkFullSelect = "整行选取列表项";
inline constexpr const char* kChkFlatLvwHead = "使用平滑列表头";
inline constexpr const char* kChkKeepFolders = "恢复时保留原始目录结构";
inline constexpr const char* kChkShowStreams = "显示备用数据流";
inline constexpr const char* kChkIncludeSnapshots = "包含卷影副本中的文件";
inline constexpr const char* kCmdOK = "确定";
inline constexpr const char* kCmdCancel = "取消";

}  // namespace salvora::ui::text::set
