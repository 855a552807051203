// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of file a user looks for ("the pictures I lost"), told by the
// extension of the name: one table for the window's filter bar and the
// command-line tool's --type.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace salvora {

enum class TypeGroup : uint8_t {
    Image,
    Document,
    Spreadsheet,
    Presentation,
    Archive,
    Audio,
    Video,
    Program,
    Other,  // every extension no other group names, and names without one
};

struct TypeGroupSpec {
    TypeGroup group;
    const char* text;  // shown in the window, character for character
    const char* key;   // the command-line tool's name for it
};

inline constexpr std::array<TypeGroupSpec, 9> kTypeGroups{{
    {TypeGroup::Image, "图片", "image"},
    {TypeGroup::Document, "文档", "document"},
    {TypeGroup::Spreadsheet, "表格", "spreadsheet"},
    {TypeGroup::Presentation, "演示文稿", "presentation"},
    {TypeGroup::Archive, "压缩包", "archive"},
    {TypeGroup::Audio, "音频", "audio"},
    {TypeGroup::Video, "视频", "video"},
    {TypeGroup::Program, "程序", "program"},
    {TypeGroup::Other, "其他", "other"},
}};

constexpr const TypeGroupSpec& GroupSpec(TypeGroup g) { return kTypeGroups[static_cast<size_t>(g)]; }

// The group of a file name, by its extension (from the last "."), without
// regard to case.
TypeGroup TypeGroupOf(std::string_view fileName);

// The group with this key or window text; false when there is none.
bool TypeGroupFromName(std::string_view name, TypeGroup& out);

}  // namespace salvora
