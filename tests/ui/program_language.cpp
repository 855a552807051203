// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every window test: the windows are tested speaking the
// language the program gives them at start, whatever LANG the test runs
// under, as main() sets it up.
#include <QCoreApplication>

#include "ui/resources/language.h"

namespace {

void UseProgramLanguage() {
    salvora::ui::UseChineseLanguage(*QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(UseProgramLanguage)
