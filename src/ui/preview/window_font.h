// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace salvora::ui {

// "宋体" at `points`, with the CJK faces a Linux desktop has standing in.
QFont WindowFont(double points);

}  // namespace salvora::ui
