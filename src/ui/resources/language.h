// SPDX-License-Identifier: GPL-3.0-or-later
// The program speaks Simplified Chinese whatever the user's locale: its own
// texts are Chinese as written, and Qt's own texts (the buttons of message
// boxes, the file and font dialogs) and the platform's file-type names are
// asked for in Chinese too.
#pragma once

class QCoreApplication;

namespace salvora::ui {

// Makes zh_CN the default locale (the MIME database's type names and Qt's
// dialogs follow it), has the file dialogs drawn by Qt rather than by the
// desktop (whose dialogs speak the desktop's language), and installs Qt's
// Simplified Chinese translations into `app`. Returns false when those
// translations are not installed: Qt's texts then stay English, all else
// works as before. Call once, before the first window is made.
bool UseChineseLanguage(QCoreApplication& app);

}  // namespace salvora::ui
