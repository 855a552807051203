// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the preview and properties windows show, character for character.
#pragma once

namespace salvora::ui::text {

// frm_Image
inline constexpr const char* kPreviewCaption = "预览";
inline constexpr const char* kPreviewLoading = "预览 - 正在加载文件...";
inline constexpr const char* kPreviewCaptionBefore = "预览 - ";
inline constexpr const char* kUnsupported = "不支持的格式";
inline constexpr const char* kImageSize = "图像尺寸: ";
inline constexpr const char* kImageBy = " x ";
inline constexpr const char* kImageFormat = "  格式: ";

// frm_Attr
inline constexpr const char* kAttrCaption = "属性";
inline constexpr const char* kAttrLabels[12] = {
    "文件名:", "文件大小:", "文件类型:", "常驻文件:", "MFT记录号:", "所在簇号:",
    "创建时间:", "修改时间:", "MFT修改时间:", "访问时间:", "短名:", "路径:",
};
inline constexpr const char* kYes = "是";
inline constexpr const char* kNo = "否";
// Under the boxes when the scan found the file's record inconsistent.
inline constexpr const char* kAttrDamaged = "记录已损坏";
// Under the boxes when the name was found after the end marker of a record.
inline constexpr const char* kAttrNameFromSlack = "名称来自残留数据";
// Before the other names of a file with several (hard links), parted by "; ".
inline constexpr const char* kAttrOtherNames = "其他名称: ";
// The box under them: how much of the file is still its own.
inline constexpr const char* kAttrState = "状态: ";
inline constexpr const char* kAttrIntact = "完好字节: ";
inline constexpr const char* kAttrOverwritten = "已覆盖字节: ";
inline constexpr const char* kAttrMaybe = "可能已覆盖字节: ";
inline constexpr const char* kAttrUnknown = "未知字节: ";
inline constexpr const char* kAttrOwners = "现占用其簇的文件:";
inline constexpr const char* kAttrClaimant = "较晚删除、占用相同簇的文件: ";
inline constexpr const char* kAttrRuleLog = "(依据: $LogFile序号)";
inline constexpr const char* kAttrRuleTime = "(依据: MFT修改时间)";
inline constexpr const char* kAttrContent = "内容检查: ";
inline constexpr const char* kAttrNotChecked = "未检查";
inline constexpr const char* kAttrUnreadablePath = "(无法读取路径)";

// Both windows' face; CJK faces of a Linux desktop stand in where it is missing.
inline constexpr const char* kWindowFont = "宋体";

}  // namespace salvora::ui::text
