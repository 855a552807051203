// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the main window shows, character for character.
#pragma once

namespace salvora::ui::text {

inline constexpr const char* kAppTitle = "Salvora";  // message box caption

// Menus: captions of the top-level menus and their items.
inline constexpr const char* kMnuFile = "文件(&F)";
inline constexpr const char* kMnuStartScan = "扫描已删除文件(&S)...";
inline constexpr const char* kMnuStopScan = "停止扫描(&P)";
inline constexpr const char* kMnuDeepScan = "深度扫描";
inline constexpr const char* kMnuExit = "退出(&E)";
inline constexpr const char* kMnuEdit = "编辑(&E)";
inline constexpr const char* kMnuFind = "查找(&F)";
inline constexpr const char* kMnuCopy = "复制(&C)";
inline constexpr const char* kMnuClear = "清除(&D)";
inline constexpr const char* kMnuSelectAll = "全选(&L)";
inline constexpr const char* kMnuView = "查看(&V)";
inline constexpr const char* kMnuAutoColumn = "适合内容(&A)";
inline constexpr const char* kMnuFont = "字体(&F)...";
inline constexpr const char* kMnuRecovery = "恢复(&R)";
inline constexpr const char* kMnuRecoveryTo0 = "恢复文件(&T)...";
inline constexpr const char* kMnuRecoveryTo1 = "恢复多个文件(&M)";
inline constexpr const char* kMnuPreview = "预览(&P)";
inline constexpr const char* kMnuAttr = "属性(&A)";
inline constexpr const char* kMnuCopyFileName = "复制文件名(&C)";
inline constexpr const char* kMnuTools = "工具(&T)";
inline constexpr const char* kMnuSet = "选项(&O)...";
inline constexpr const char* kMnuFormatViewer = "文件格式解析器(&F)...";
inline constexpr const char* kMnuHelp = "帮助(&H)";
inline constexpr const char* kMnuHelpDoc = "使用(&U)";
inline constexpr const char* kMnuAbout = "关于(&A)...";

// Toolbar tooltips, by button.
inline constexpr const char* kTipStartScan = "扫描已删除文件";
inline constexpr const char* kTipStopScan = "停止扫描";
inline constexpr const char* kTipDeepScan = "深度扫描";
inline constexpr const char* kTipFind = "查找";
inline constexpr const char* kTipClear = "清除";
inline constexpr const char* kTipAutoColumn = "自动适合内容";
inline constexpr const char* kTipFont = "字体";
inline constexpr const char* kTipRecover = "恢复文件";
inline constexpr const char* kTipRecoverMany = "恢复多个文件";
inline constexpr const char* kTipPreview = "预览";
inline constexpr const char* kTipAttr = "属性";
inline constexpr const char* kTipFormatViewer = "文件格式解析器";
inline constexpr const char* kTipHelp = "帮助";

// Status bar.
inline constexpr const char* kScanning = "正在扫描...";
inline constexpr const char* kScanDone = " 扫描已完成, 用时 ";
inline constexpr const char* kScanStopped = " 扫描已停止, 用时 ";
// The deep scan's end in panel 1, and why it could not run.
inline constexpr const char* kDeepScanning = "正在深度扫描...";
inline constexpr const char* kDeepScanDone = " 深度扫描已完成, 找到文件";
inline constexpr const char* kDeepScanStopped = " 深度扫描已停止, 找到文件";
inline constexpr const char* kDeepScanFilesUnit = "个";
inline constexpr const char* kDeepScanNoBitmap = "无法读取卷的 $Bitmap, 不知道哪些簇是空闲的, 无法进行深度扫描。";
inline constexpr const char* kTargetBefore = "目标分区: [";
inline constexpr const char* kTargetAfter = "\\]";
inline constexpr const char* kScannedRecords = "已扫描MFT记录:";
// Added to panel 3 when read errors cost MFT records: the list lacks their files.
inline constexpr const char* kUnreadableRecords = ", 无法读取:";
inline constexpr const char* kFoundFiles = "已找到删除的文件:";
inline constexpr const char* kStatusFont = "宋体";

// Row details in panel 5.
inline constexpr const char* kDetailId = "ID:";
inline constexpr const char* kDetailFile = "  文件:";
inline constexpr const char* kDetailFolder = "路径:";
inline constexpr const char* kDetailDamaged = "记录已损坏  ";  // after the file name

// List tools: the find bar and the Clear question.
inline constexpr const char* kFindLabel = "查找文件";
inline constexpr const char* kFindNext = "下一个";
inline constexpr const char* kFindClose = "关闭";
inline constexpr const char* kAskClear = "确认清除所有数据？";

// The filter bar, the folder tree and the column menu.
inline constexpr const char* kMnuFilter = "筛选";
inline constexpr const char* kMnuFolderTree = "文件夹";
inline constexpr const char* kFilterLabel = "筛选";
inline constexpr const char* kFilterNameHint = "名称或路径";
inline constexpr const char* kFilterNameTip = "可用 * 和 ?，不区分大小写；含 \\ 或 / 时，最后一个分隔符前面的部分匹配原文件夹";
inline constexpr const char* kFilterAll = "全部";
inline constexpr const char* kFilterSize = "大小:";
inline constexpr const char* kFilterSizeTip = "字节数，可加 K、M、G";
inline constexpr const char* kFilterTo = "-";
inline constexpr const char* kFilterDate = "修改时间:";
inline constexpr const char* kFilterState = "状态:";
inline constexpr const char* kFilterRecoverable = "可恢复";
inline constexpr const char* kFilterIntact = "完好";
// Panel 4 while a filter or a folder narrows the list.
inline constexpr const char* kShownBefore = "显示 ";
inline constexpr const char* kShownMiddle = " / 共 ";
inline constexpr const char* kRecoverFolder = "恢复此文件夹...";

}  // namespace salvora::ui::text
