// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own artwork, drawn at start-up: the program icon and the
// twelve 16 x 16 toolbar pictures.
#pragma once

#include <QIcon>

class QPainter;

namespace salvora::ui {

enum class ToolPicture {
    StartScan, StopScan, DeepScan, Find, Clear, FitColumns, Font,
    Recover, RecoverMany, Preview, Properties, FormatParser, Help,
};

QIcon ProgramIcon();
// The program icon drawn on a 16 x 16 grid; scale the painter for other sizes
// (the installed PNG and SVG icons are made from it).
void DrawProgramIcon(QPainter& p);
QIcon ToolIcon(ToolPicture picture);

}  // namespace salvora::ui
