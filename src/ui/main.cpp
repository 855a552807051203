// SPDX-License-Identifier: GPL-3.0-or-later
// salvora: the desktop program. An optional first argument names a source
// (image, "image#N", block device) to scan at start.
#include <QApplication>
#include <QIcon>

#include "core/settings/settings.h"
#include "ui/main/frm_main.h"
#include "ui/resources/language.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Salvora"));
    salvora::ui::UseChineseLanguage(app);
    // Outside a desktop session Qt knows no icon theme; the file-type icons
    // come from the one most systems carry.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    const salvora::Settings settings = salvora::LoadConfig();
    salvora::ui::frm_Main window(settings);
    window.show();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) window.ShellScanMFT(args.at(1));
    return QApplication::exec();
}
