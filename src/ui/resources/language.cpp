// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/resources/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace salvora::ui {

bool UseChineseLanguage(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Qt's catalogue for the widgets and dialogs this program uses; Debian
    // ships it in qt6-translations-l10n, in Qt's translations folder.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

}  // namespace salvora::ui
