// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/disk/run_as_admin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "core/settings/settings.h"
#include "ui/main/core_path.h"

namespace salvora::ui {

// When `program` equals `installedProgram`, pkexec runs it directly. Otherwise env(1) comes first,
// with only those of DISPLAY and XAUTHORITY that `env` has.
LaunchCommand RunAsAdminCommand(const QString& program, const QString& installedProgram,
                                const QString& settingsFile, const QString& source,
                                const QProcessEnvironment& env) {
    LaunchCommand c;
    c.program = QStringLiteral("pkexec");
    // The paths are compared as exact text.
    if (program != installedProgram) {
        c.arguments << QStringLiteral("env");
        for (const QString& name : {QStringLiteral("DISPLAY"), QStringLiteral("XAUTHORITY")})
            if (env.contains(name)) c.arguments << name + u'=' + env.value(name);
    }
    // pkexec runs the program with root's home: without the path the settings
    // would go to root's folder.
    c.arguments << program << QStringLiteral("--settings") << QFileInfo(settingsFile).absoluteFilePath() << source;
    return c;
}

// The running program's path is canonical, with symlinks resolved, before it is compared with the
// installed path.
LaunchCommand RunAsAdminCommand(const QString& source) {
    return RunAsAdminCommand(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(),
                             QStringLiteral(SALVORA_INSTALLED_PROGRAM), FromCorePath(ActiveSettingsFilePath()),
                             source, QProcessEnvironment::systemEnvironment());
}

// The result says only whether pkexec started. A password that is refused later is not seen here.
bool LaunchDetached(const LaunchCommand& command) {
    return QProcess::startDetached(command.program, command.arguments);
}

}  // namespace salvora::ui
