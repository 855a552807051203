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
// Why one file failed, as the command-line tool prints it.
inline constexpr const char* kRecordReused = "记录已被重新使用";  // followed by the detail in brackets
inline constexpr const char* kReusedNoSignature = "没有FILE标志";
inline constexpr const char* kReusedInUse = "已重新使用中";
inline constexpr const char* kReusedSequence = "序列号已改变";
inline constexpr const char* kReusedSize = "数据大小已改变";
inline constexpr const char* kReusedDataGone = "数据属性已不存在";
inline constexpr const char* kReusedDataMoved = "数据属性已不在扫描时的位置";
inline constexpr const char* kRecordUnreadable = "无法读取记录";
inline constexpr const char* kFileStopped = "已停止";
inline constexpr const char* kCompressedDamaged = "压缩数据已损坏";
inline constexpr const char* kCompressionUnit = "压缩单元大小无效";
inline constexpr const char* kRunsTooShort = "数据不完整: 数据运行短于文件大小";
inline constexpr const char* kPartsUnreadable = "文件有部分无法读取(已写入零)";
inline constexpr const char* kEncrypted = "文件已加密，按原样写出";
inline constexpr const char* kSystemCompressed =
    "文件经Windows系统压缩(WOF)，数据在流 WofCompressedData 中，无法解压";
inline constexpr const char* kDataInOtherRecords = "文件数据位于其他记录中(属性列表)，这些记录已不再保存它";
// Stands in for a file name that cleaning leaves empty.
inline constexpr const char* kDefaultFileName = "文件";
// Summary: kSummaryHandled N kSummaryRecovered N kSummaryFailed N kSummaryEnd.
inline constexpr const char* kSummaryHandled = "共恢复文件";
inline constexpr const char* kSummaryRecovered = "个, 成功";
inline constexpr const char* kSummaryFailed = "个, 失败";
inline constexpr const char* kSummaryEnd = "个";
// Put before the summary of a recovery the user stopped.
inline constexpr const char* kStopped = "已停止。";
// Why a file failed (the result window, salvora-cli).
inline constexpr const char* kReasonOverwritten = "部分数据已被覆盖";
inline constexpr const char* kReasonReadBefore = "读取出错 (";
inline constexpr const char* kReasonReadAfter = " 字节)";
inline constexpr const char* kReasonNoSpace = "目标磁盘空间不足";
inline constexpr const char* kReasonReused = "记录已被重用";
inline constexpr const char* kReasonEncrypted = "加密文件";
inline constexpr const char* kReasonSystemCompressed = "Windows系统压缩文件";
inline constexpr const char* kReasonStopped = "已停止";
inline constexpr const char* kReasonCannotCreate = "无法创建文件";
inline constexpr const char* kReasonWriteFailed = "写入出错";
// Asked before a recovery that does not fit on its target:
// "目标磁盘剩余空间 X, 所选文件共 Y, 是否继续?"
inline constexpr const char* kSpaceBefore = "目标磁盘剩余空间 ";
inline constexpr const char* kSpaceMiddle = ", 所选文件共 ";
inline constexpr const char* kSpaceAfter = ", 是否继续?";
// "已另存为 beach (2).jpg": a file saved under another name.
inline constexpr const char* kSavedAs = "已另存为 ";

}  // namespace salvora::msg
