// SPDX-License-Identifier: GPL-3.0-or-later
// How the main list looks: its columns at start, its font, full-row select
// and the flat header, as the settings give them.
#pragma once

#include <QFont>

#include <string>

class QMenu;

namespace salvora {
struct Settings;
}

namespace salvora::ui {

class ResultList;

// A font by the name the settings give, with CJK faces a Linux desktop has
// standing in where that Windows face is missing.
QFont NamedFont(const std::string& name, double points);

// The list as the window opens: a report list of the columns shown by
// default at their widths, in the settings' font and selection style.
void SetUpMainList(ResultList* list, const Settings& settings);
// Without full-row select only the first cell of a selected row shows as
// selected, as in a report list.
void SetFullSelect(ResultList* list, bool on);
// Whether a column shows at start: the original ones always, the others as
// the settings last kept them, else as the column table says.
bool ColumnShownAtStart(int column, const Settings& settings);
// A column hidden by default until rows that fill it arrive (the snapshot's)
// shows then, unless the user hid it with the column menu.
void ShowColumnForNewRows(ResultList* list, int column, const Settings& settings);
// The header's right-click menu: each column beyond the original ones, ticked
// while shown; a click shows or hides it and notes the choice in `settings`
// (SaveConfig writes it).
QMenu* InstallColumnMenu(ResultList* list, Settings& settings);
// A font from the font dialog: the list shows it at once; `settings` keep it
// for SaveConfig.
void ApplyListFont(ResultList* list, Settings& settings, const QFont& font);

}  // namespace salvora::ui
