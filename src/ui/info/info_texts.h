// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the help and About windows show, character for character.
#pragma once

namespace salvora::ui::text::info {

inline constexpr const char* kHelpCaption = "帮助";
inline constexpr const char* kHelpClose = "关闭";
// Eleven lines, each ended by CR LF, the last one too.
inline constexpr const char* kHelpText =
    "    功能：快速找回被彻底删除的任何文件，通常可以在几秒内寻遍单个\r\n"
    "分区下所有被删除的文件；百分之百恢复没有被覆盖的文件，实现完全还\r\n"
    "原文件内容。如果文件数据已经被覆盖，则仍有可能恢复文件部分内容。\r\n"
    "支持恢复单个文件和批量恢复文件；支持bmp/jpg/gif等格式的图片预览功\r\n"
    "能；显示被删除的文件的详细信息，包括创建时间/修改时间/文件大小/类\r\n"
    "型等。可在恢复后保留文件未删除前的时间信息；内置文件格式解析器，\r\n"
    "能够分析几十种常见文件的实际格式和类型，并能将其纠正为正确的文件\r\n"
    "名。\r\n"
    "    注意：文件被误删除后，请不要再对文件所在分区进行任何操作，这\r\n"
    "样有可能会造成数据覆盖。该软件目前只支持NTFS文件系统的分区，对其\r\n"
    "它类型的分区暂不支持。\r\n";

inline constexpr const char* kAboutCaption = "关于";
inline constexpr const char* kAboutName = "Salvora";
inline constexpr const char* kAboutVersionPrefix = "版本: ";
inline constexpr const char* kAboutDate = "2013-5-8";
inline constexpr const char* kAboutOK = "确定";
// The program's own legal notice and contact line.
inline constexpr const char* kAboutLegal = "自由软件，依 GPL-3.0-or-later 许可发布";
inline constexpr const char* kAboutContact = "Salvora developers";

}  // namespace salvora::ui::text::info
