// SPDX-License-Identifier: GPL-3.0-or-later
// salvora: the desktop program. An optional argument names a source (image,
// "image#N", block device) to scan at start; `--settings PATH` names the
// settings file (the user's own, when the program restarts itself as root).
#include <QApplication>
#include <QIcon>

#include "core/platform/platform.h"
#include "core/settings/settings.h"
#include "ui/main/core_path.h"
#include "ui/main/frm_main.h"
#include "ui/main/large_blocks.h"
#include "ui/resources/language.h"

int main(int argc, char** argv) {
    salvora::platform::PreferLargeMemoryPages(argv);
    salvora::ui::KeepLargeBlocksMapped();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Salvora"));
    salvora::ui::UseChineseLanguage(app);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.salvora.Salvora"));
    // Outside a desktop session Qt knows no icon theme; the file-type icons
    // come from the one most systems carry.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    QStringList args = QApplication::arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--settings")); i > 0 && i + 1 < args.size()) {
        salvora::UseSettingsFile(salvora::ui::ToCorePath(args.at(i + 1)));
        args.remove(i, 2);
    }
    const salvora::Settings settings = salvora::LoadConfig();
    salvora::ui::frm_Main window(settings);
    window.show();
    if (args.size() > 1) window.ShellScanMFT(args.at(1));
    return QApplication::exec();
}
