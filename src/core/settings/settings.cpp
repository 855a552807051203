// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/platform/files.h"
#include "core/settings/private_profile.h"
#include "core/text/ansi_text.h"

namespace salvora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "Set.ini";
constexpr const char* kFontSection = "Font Set";
constexpr const char* kRecoverySection = "Recovery";
// Added later; files without them read as the defaults.
constexpr const char* kViewSection = "View";
constexpr const char* kColumnsSection = "Columns";

// Set.ini holds eight short keys; a file far larger than any hand-edited one
// is not read (and so never rewritten, which would drop what we did not read).
constexpr uintmax_t kMaxSettingsFileBytes = 1u << 20;
// The buffers the settings have always been read with: 255 bytes for the
// font name (254 and the closing NUL), 5 for the size (4 characters).
constexpr size_t kFontNameBuffer = 255;
constexpr size_t kFontSizeBuffer = 5;
constexpr float kMinFontSize = 5.0f;
constexpr float kMaxFontSize = 72.0f;

// The file's text; "" for a missing file, nullopt for one that exists but
// cannot be read whole.
std::optional<std::string> ReadSettingsText(const std::string& path) {
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) {
        return ec && ec != std::errc::no_such_file_or_directory ? std::nullopt
                                                                  : std::optional<std::string>("");
    }
    if (st.type() != fs::file_type::regular) return std::nullopt;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxSettingsFileBytes) return std::nullopt;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text(static_cast<size_t>(size), '\0');
    const size_t n = std::fread(text.data(), 1, text.size(), f);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return std::nullopt;
    text.resize(n);
    return text;
}

// The decimal number at the start of the text ("." as the point), with
// blanks and a sign allowed before it; 0 when the text does not start with one.
double LeadingNumber(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    double sign = 1;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        if (s.front() == '-') sign = -1;
        s.remove_prefix(1);
    }
    double value = 0, scale = 0;
    for (char c : s) {
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
        } else {
            break;
        }
    }
    return sign * value;
}

// Up to four decimals, no trailing zeros or point: 9 -> "9", 10.5 -> "10.5".
std::string SizeText(float size) {
    if (!std::isfinite(size)) size = FontSetting{}.Size;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(size));
    std::string s = buf;
    while (s.ends_with('0')) s.pop_back();
    if (s.ends_with('.')) s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

}  // namespace

std::string UserSettingsFilePath() {
    const std::string config = platform::UserConfigFolder();
    if (config.empty()) return kFileName;
    return (fs::path(config) / "salvora" / kFileName).string();
}

std::string SettingsFilePathFor(const std::string& programFolder) {
    if (platform::SettingsBesideProgram(programFolder, kFileName))
        return (fs::path(programFolder) / kFileName).string();
    return UserSettingsFilePath();
}

std::string SettingsFilePath() { return SettingsFilePathFor(platform::ProgramFolder()); }

Settings LoadConfig(const std::string& path) {
    Settings s;
    const PrivateProfile ini = PrivateProfile::Parse(ReadSettingsText(path).value_or(""));

    const std::string name = GetProfileString(ini, kFontSection, "FontName", "宋体", kFontNameBuffer);
    s.Font.Name = std::string(TrimNull(name));
    const std::string size = GetProfileString(ini, kFontSection, "FontSize", "9", kFontSizeBuffer);
    const double points = LeadingNumber(TrimNull(size));
    s.Font.Size = static_cast<float>(points);
    s.Font.Bold = GetProfileInt(ini, kFontSection, "FontBold", 0) != 0;
    s.Font.Italic = GetProfileInt(ini, kFontSection, "FontItalic", 0) != 0;
    // A character set outside 0..255 is not taken at all; the default stays.
    const int64_t charset = GetProfileInt(ini, kFontSection, "FontCharset", 0);
    if (charset >= 0 && charset <= 255) s.Font.Charset = static_cast<uint8_t>(charset);
    if (!(s.Font.Size >= kMinFontSize)) s.Font.Size = kMinFontSize;
    if (s.Font.Size > kMaxFontSize) s.Font.Size = kMaxFontSize;

    s.RecoverFileTime = GetProfileInt(ini, kRecoverySection, "RecoverFileTime", 0) != 0;
    s.FullSelect = GetProfileInt(ini, kRecoverySection, "FullSelect", 0) != 0;
    s.FlatLvwHead = GetProfileInt(ini, kRecoverySection, "FlatLvwHead", 0) != 0;
    s.IncludeSnapshots = GetProfileInt(ini, kRecoverySection, "IncludeSnapshots", 1) != 0;
    s.ShowStreams = GetProfileInt(ini, kRecoverySection, "ShowStreams", 0) != 0;
    s.KeepFolders = GetProfileInt(ini, kRecoverySection, "KeepFolders", 0) != 0;
    s.ShowFolderTree = GetProfileInt(ini, kViewSection, "FolderTree", 0) != 0;
    for (const std::string& key : ini.Keys(kColumnsSection))
        s.ColumnShown[key] = GetProfileInt(ini, kColumnsSection, key, 1) != 0;
    return s;
}

Settings LoadConfig() {
    Settings s;
    // Under pkexec the file is the user's: read and written as that user.
    platform::AsInvokingUser([&] { s = LoadConfig(ActiveSettingsFilePath()); });
    return s;
}

bool SaveConfig(const std::string& path, const Settings& settings) {
    // A file we could not read whole is left alone: rewriting it from what we
    // know would lose every key we did not read.
    const auto text = ReadSettingsText(path);
    if (!text) return false;
    PrivateProfile ini = PrivateProfile::Parse(*text);

    const FontSetting& font = settings.Font;
    ini.Set(kFontSection, "FontName", font.Name);
    ini.Set(kFontSection, "FontSize", SizeText(font.Size));
    ini.Set(kFontSection, "FontBold", font.Bold ? "1" : "0");
    ini.Set(kFontSection, "FontItalic", font.Italic ? "1" : "0");
    ini.Set(kFontSection, "FontCharset", std::to_string(font.Charset));
    ini.Set(kRecoverySection, "RecoverFileTime", settings.RecoverFileTime ? "1" : "0");
    ini.Set(kRecoverySection, "FullSelect", settings.FullSelect ? "1" : "0");
    ini.Set(kRecoverySection, "FlatLvwHead", settings.FlatLvwHead ? "1" : "0");
    // Options added since the file's first form are written once they are
    // on (or once the file has them): a file of the first form stays one.
    auto setAdded = [&ini](const char* section, const char* key, bool on) {
        if (on || ini.Get(section, key)) ini.Set(section, key, on ? "1" : "0");
    };
    setAdded(kRecoverySection, "KeepFolders", settings.KeepFolders);
    setAdded(kRecoverySection, "ShowStreams", settings.ShowStreams);
    setAdded(kViewSection, "FolderTree", settings.ShowFolderTree);
    // On by default: written once it is off (or once the file has it).
    if (!settings.IncludeSnapshots || ini.Get(kRecoverySection, "IncludeSnapshots"))
        ini.Set(kRecoverySection, "IncludeSnapshots", settings.IncludeSnapshots ? "1" : "0");
    for (const auto& [key, shown] : settings.ColumnShown) ini.Set(kColumnsSection, key, shown ? "1" : "0");

    return platform::ReplaceFileContents(path, ini.Text()).ok();
}

bool SaveConfig(const Settings& settings) {
    bool saved = false;
    platform::AsInvokingUser([&] { saved = SaveConfig(ActiveSettingsFilePath(), settings); });
    return saved;
}

namespace {
std::string& SettingsFileOverride() {
    static std::string path;
    return path;
}
}  // namespace

void UseSettingsFile(const std::string& path) { SettingsFileOverride() = path; }

std::string ActiveSettingsFilePath() {
    const std::string& chosen = SettingsFileOverride();
    return chosen.empty() ? SettingsFilePath() : chosen;
}

}  // namespace salvora
