// SPDX-License-Identifier: GPL-3.0-or-later
// Texts the user sees from recovery, character for character.
#pragma once

namespace salvora::msg {

inline constexpr const char* kTargetOnSource = "不能保存在待恢复的磁盘，请指定另一个路径";
inline constexpr const char* kRecovering = "正在恢复...";
inline constexpr const char* kRecoveryDone = "恢复完成。请查看状态栏。";
inline constexpr const char* kNothingSelected = "没有选择";
inline constexpr const char* kSaveTitle = "保存";
inline constexpr const char* kAllFilesFilter = "所有文件(*.*)";
// Why a file failed when its record contradicts itself (a resident value
// that claims more bytes than the record holds).
inline constexpr const char* kRecordDamaged = "记录已损坏";
// Stands in for a file name that cleaning leaves empty.
inline constexpr const char* kDefaultFileName = "文件";
// Summary: kSummaryHandled N kSummaryRecovered N kSummaryFailed N kSummaryEnd.
inline constexpr const char* kSummaryHandled = "共恢复文件";
inline constexpr const char* kSummaryRecovered = "个, 成功";
inline constexpr const char* kSummaryFailed = "个, 失败";
inline constexpr const char* kSummaryEnd = "个";

}  // namespace salvora::msg
