// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/window_font.h"

#include <QStringList>

#include "ui/preview/preview_texts.h"

namespace salvora::ui {

QFont WindowFont(double points) {
    QFont f;
    // The faces are listed in order of preference and Qt uses the first one installed: the face's
    // Chinese name, then its English name, then the Linux CJK faces.
    f.setFamilies({QString::fromUtf8(text::kWindowFont), QStringLiteral("SimSun"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPointSizeF(points);
    return f;
}

}  // namespace salvora::ui
