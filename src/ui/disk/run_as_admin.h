// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the program again with administrator rights, for devices the user
// may not read: through pkexec, which asks for the password and leaves the
// display to the program only where a polkit action for its path says so
// (the one installed with the package). The new run keeps the user's
// settings file and scans the chosen device at once.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace salvora::ui {

struct LaunchCommand {
    QString program;
    QStringList arguments;
};

// `pkexec PROGRAM --settings SETTINGS SOURCE`. A program elsewhere than
// `installedProgram` has no polkit action of its own; pkexec's general one
// clears the environment, so the display (DISPLAY, XAUTHORITY from `env`) is
// handed on through env(1).
LaunchCommand RunAsAdminCommand(const QString& program, const QString& installedProgram,
                                const QString& settingsFile, const QString& source,
                                const QProcessEnvironment& env);

// The same for this very program, its settings file and environment.
LaunchCommand RunAsAdminCommand(const QString& source);

// Starts `command` on its own, outliving this program; false when it could
// not be started.
bool LaunchDetached(const LaunchCommand& command);

}  // namespace salvora::ui
