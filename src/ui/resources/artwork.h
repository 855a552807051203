// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own artwork, drawn at start-up: the program icon and the
// twelve 16 x 16 toolbar pictures.
#pragma once

#include <QIcon>

namespace salvora::ui {

enum class ToolPicture {
    StartScan, StopScan, Find, Clear, FitColumns, Font,
    Recover, RecoverMany, Preview, Properties, FormatParser, Help,
};

QIcon ProgramIcon();
QIcon ToolIcon(ToolPicture picture);

}  // namespace salvora::ui
