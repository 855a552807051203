// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filter/type_group.h"

#include <algorithm>
#include <string>

namespace salvora {
namespace {

// One row of the lookup table; `ext` is compared byte for byte with a key lowered to ASCII lower
// case, so each entry must be lower case too.
struct ExtensionGroup {
    std::string_view ext;  // lower case, without the dot
    TypeGroup group;
};

// Sorted by extension for the binary search below (checked by the test).
constexpr ExtensionGroup kExtensions[] = {
    {"3g2", TypeGroup::Video},        {"3gp", TypeGroup::Video},        {"7z", TypeGroup::Archive},
    {"aac", TypeGroup::Audio},        {"ai", TypeGroup::Image},         {"aif", TypeGroup::Audio},
    {"aiff", TypeGroup::Audio},       {"amr", TypeGroup::Audio},        {"ape", TypeGroup::Audio},
    {"apk", TypeGroup::Program},      {"arj", TypeGroup::Archive},      {"asf", TypeGroup::Video},
    {"avi", TypeGroup::Video},        {"avif", TypeGroup::Image},       {"bat", TypeGroup::Program},
    {"bmp", TypeGroup::Image},        {"bz2", TypeGroup::Archive},      {"cab", TypeGroup::Archive},
    {"chm", TypeGroup::Document},     {"cmd", TypeGroup::Program},      {"com", TypeGroup::Program},
    {"cr2", TypeGroup::Image},        {"csv", TypeGroup::Spreadsheet},  {"dll", TypeGroup::Program},
    {"dng", TypeGroup::Image},        {"doc", TypeGroup::Document},     {"docm", TypeGroup::Document},
    {"docx", TypeGroup::Document},    {"dot", TypeGroup::Document},     {"dotx", TypeGroup::Document},
    {"dps", TypeGroup::Presentation}, {"epub", TypeGroup::Document},    {"et", TypeGroup::Spreadsheet},
    {"exe", TypeGroup::Program},      {"flac", TypeGroup::Audio},       {"flv", TypeGroup::Video},
    {"gif", TypeGroup::Image},        {"gz", TypeGroup::Archive},       {"heic", TypeGroup::Image},
    {"htm", TypeGroup::Document},     {"html", TypeGroup::Document},    {"ico", TypeGroup::Image},
    {"iso", TypeGroup::Archive},      {"jar", TypeGroup::Program},      {"jpeg", TypeGroup::Image},
    {"jpg", TypeGroup::Image},        {"js", TypeGroup::Program},       {"key", TypeGroup::Presentation},
    {"lnk", TypeGroup::Program},      {"lz", TypeGroup::Archive},       {"lzh", TypeGroup::Archive},
    {"m4a", TypeGroup::Audio},        {"m4v", TypeGroup::Video},        {"md", TypeGroup::Document},
    {"mid", TypeGroup::Audio},        {"midi", TypeGroup::Audio},       {"mkv", TypeGroup::Video},
    {"mov", TypeGroup::Video},        {"mp3", TypeGroup::Audio},        {"mp4", TypeGroup::Video},
    {"mpeg", TypeGroup::Video},       {"mpg", TypeGroup::Video},        {"msi", TypeGroup::Program},
    {"nef", TypeGroup::Image},        {"numbers", TypeGroup::Spreadsheet}, {"odp", TypeGroup::Presentation},
    {"ods", TypeGroup::Spreadsheet},  {"odt", TypeGroup::Document},     {"oga", TypeGroup::Audio},
    {"ogg", TypeGroup::Audio},        {"ogv", TypeGroup::Video},        {"opus", TypeGroup::Audio},
    {"pages", TypeGroup::Document},   {"pdf", TypeGroup::Document},     {"png", TypeGroup::Image},
    {"pot", TypeGroup::Presentation}, {"potx", TypeGroup::Presentation}, {"pps", TypeGroup::Presentation},
    {"ppsx", TypeGroup::Presentation}, {"ppt", TypeGroup::Presentation}, {"pptm", TypeGroup::Presentation},
    {"pptx", TypeGroup::Presentation}, {"ps1", TypeGroup::Program},     {"psd", TypeGroup::Image},
    {"py", TypeGroup::Program},       {"rar", TypeGroup::Archive},      {"raw", TypeGroup::Image},
    {"rm", TypeGroup::Video},         {"rmvb", TypeGroup::Video},       {"rtf", TypeGroup::Document},
    {"scr", TypeGroup::Program},      {"sh", TypeGroup::Program},       {"svg", TypeGroup::Image},
    {"sys", TypeGroup::Program},      {"tar", TypeGroup::Archive},      {"tbz2", TypeGroup::Archive},
    {"tgz", TypeGroup::Archive},      {"tif", TypeGroup::Image},        {"tiff", TypeGroup::Image},
    {"ts", TypeGroup::Video},         {"tsv", TypeGroup::Spreadsheet},  {"txt", TypeGroup::Document},
    {"vbs", TypeGroup::Program},      {"vob", TypeGroup::Video},        {"wav", TypeGroup::Audio},
    {"webm", TypeGroup::Video},       {"webp", TypeGroup::Image},       {"wma", TypeGroup::Audio},
    {"wmv", TypeGroup::Video},        {"wps", TypeGroup::Document},     {"xls", TypeGroup::Spreadsheet},
    {"xlsb", TypeGroup::Spreadsheet}, {"xlsm", TypeGroup::Spreadsheet}, {"xlsx", TypeGroup::Spreadsheet},
    {"xlt", TypeGroup::Spreadsheet},  {"xltx", TypeGroup::Spreadsheet}, {"xz", TypeGroup::Archive},
    {"z", TypeGroup::Archive},        {"zip", TypeGroup::Archive},      {"zst", TypeGroup::Archive},
};

// Checks at compile time that each entry is strictly less than the next by string_view byte order;
// the strict comparison also rejects duplicates. Digits sort before letters, which is why "3g2"
// and "7z" come before "aac".
constexpr bool ExtensionsSorted() {
    for (size_t i = 1; i < std::size(kExtensions); ++i)
        if (!(kExtensions[i - 1].ext < kExtensions[i].ext)) return false;
    return true;
}
// An entry added out of order becomes a build error instead of a name the binary search silently
// misses.
static_assert(ExtensionsSorted(), "kExtensions must stay sorted and free of duplicates");

// No extension in the table is longer.
constexpr size_t kLongestExtension = 7;

}  // namespace

// Takes only the text after the last dot, lowers its ASCII letters into a stack buffer and
// binary-searches the table. For example, "Photo.JPG" gives "JPG", then "jpg", then Image, and
// "backup.tar.gz" looks up only "gz" and gets Archive.
TypeGroup TypeGroupOf(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    // A name with no dot, such as "README", has no extension and is Other.
    if (dot == std::string_view::npos) return TypeGroup::Other;
    const std::string_view ext = fileName.substr(dot + 1);
    // "name." yields an empty extension, which is Other. Anything longer than seven bytes cannot
    // be in the table, and this bound also keeps the loop below within the seven-byte buffer.
    if (ext.empty() || ext.size() > kLongestExtension) return TypeGroup::Other;
    // Left uninitialised; only the first ext.size() bytes are written and read through `key`.
    char lower[kLongestExtension];
    for (size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        // Only A to Z are lowered. Other bytes, including UTF-8 sequences, are copied unchanged,
        // so a non-ASCII extension matches no entry and ends as Other.
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    const std::string_view key(lower, ext.size());
    const auto* end = std::end(kExtensions);
    // The comparator takes (entry, key) in the order lower_bound requires and finds the first
    // entry not less than the key.
    const auto* it = std::lower_bound(std::begin(kExtensions), end, key,
                                      [](const ExtensionGroup& e, std::string_view k) { return e.ext < k; });
    // lower_bound gives only an insertion point, so equality must be checked. For example, "jp"
    // lands on "jpeg", is not equal to it, and yields Other.
    return it != end && it->ext == key ? it->group : TypeGroup::Other;
}

// Scans the nine specs in order and accepts either the command-line key or the window text,
// matched exactly and with case. "Image" therefore finds nothing.
bool TypeGroupFromName(std::string_view name, TypeGroup& out) {
    for (const TypeGroupSpec& g : kTypeGroups)
        if (name == g.key || name == g.text) {
            // `out` is written only on a match and is left untouched when false is returned.
            out = g.group;
            return true;
        }
    return false;
}

}  // namespace salvora
