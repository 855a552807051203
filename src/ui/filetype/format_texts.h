// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the format parser window shows, character for character.
#pragma once

namespace salvora::ui::text::format {

inline constexpr const char* kCaption = "文件格式解析器";
inline constexpr const char* kColumnFile = "文件";
inline constexpr const char* kColumnRealFormat = "实际格式";
inline constexpr const char* kColumnHeader = "文件头";
inline constexpr const char* kColumnDescription = "描述";

inline constexpr const char* kCmdTest = "解析...";
inline constexpr const char* kCmdRestore = "恢复文件名";
inline constexpr const char* kCmdClear = "清除";
inline constexpr const char* kCmdClose = "关闭";

inline constexpr const char* kMnuMain = "解析";
inline constexpr const char* kMnuRename = "恢复(&R)";
inline constexpr const char* kMnuCopy = "复制(&C)";

inline constexpr const char* kOpenTitle = "选择一个或多个文件";
// "所有文件(*.*)" is the Windows spelling of every file; here
// "*.*" would leave out names without a dot, the very files that most need
// an extension, so the pattern is "*".
inline constexpr const char* kOpenFilter = "所有文件(*)";

inline constexpr const char* kNoSelection = "没有选择";
inline constexpr const char* kRenameDone = "恢复完成，个别文件需手动确认。";
// Instead of kRenameDone when every selected file already had a fitting
// name or no known format: nothing was renamed and nothing failed.
inline constexpr const char* kNothingToRename = "没有需要恢复文件名的文件。";

}  // namespace salvora::ui::text::format
