// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file Set.ini: the list font and three options.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace salvora {

struct FontSetting {
    std::string Name = "宋体";
    float Size = 9.0f;      // points, 5..72 once loaded
    bool Bold = false;
    bool Italic = false;
    uint8_t Charset = 0;
    friend bool operator==(const FontSetting&, const FontSetting&) = default;
};

struct Settings {
    FontSetting Font;
    bool RecoverFileTime = false;
    bool FullSelect = false;
    bool FlatLvwHead = false;
    bool ShowStreams = false;  // named data streams as rows of their own (next scan)
    // Recovering many files: each into the target folder plus its original
    // folder's path (off: all in the one folder).
    bool KeepFolders = false;
    // The folder tree beside the list.
    bool ShowFolderTree = false;
    // Columns of the list beyond the original ones, by their key: shown or
    // hidden as the user last chose. A key missing here keeps the column's
    // own default; keys of columns this version does not have stay as read.
    std::map<std::string, bool> ColumnShown;
    // A scan also lists the files the volume's shadow copies hold that the
    // volume has no more (when it has any).
    bool IncludeSnapshots = true;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// Where Set.ini lives: beside the program for a portable copy (on Windows
// when the program's folder is writable; elsewhere when a Set.ini already
// lies there), else $XDG_CONFIG_HOME/salvora/Set.ini
// (~/.config/salvora/Set.ini by default; %APPDATA% on Windows).
std::string SettingsFilePath();
// The same for a program in `programFolder`.
std::string SettingsFilePathFor(const std::string& programFolder);
// The second choice alone: $XDG_CONFIG_HOME/salvora/Set.ini.
std::string UserSettingsFilePath();

// Reads the file; a missing or unreadable file gives the defaults.
Settings LoadConfig(const std::string& path);
Settings LoadConfig();

// Writes the eight keys, keeping every other section, key and comment of an
// existing file. Never loses the file: it writes a temporary file in the same
// folder and renames it over the old one. Returns false on failure (the
// caller stays silent about it).
bool SaveConfig(const std::string& path, const Settings& settings);
bool SaveConfig(const Settings& settings);

// A settings file named on the command line (`salvora --settings PATH`, as
// the program restarts itself through pkexec to keep the user's own file).
// Once set, LoadConfig() and SaveConfig() use it in place of
// SettingsFilePath(); an empty path goes back to that rule.
void UseSettingsFile(const std::string& path);
// The file LoadConfig() and SaveConfig() use.
std::string ActiveSettingsFilePath();

}  // namespace salvora
