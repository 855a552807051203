// SPDX-License-Identifier: GPL-3.0-or-later
// Where the partition dialog gets its rows: the system's drives and the
// image file the user picks. Tests put made-up lists and a fixed path here.
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "core/platform/enum_disks.h"
#include "ui/disk/run_as_admin.h"

class QWidget;

namespace salvora::ui {

struct DiskSources {
    // The drives of this system, in the order they are listed.
    std::function<std::vector<DiskInfo>()> enumDisks;
    // A disk image file chosen by the user, or empty text when none was.
    std::function<QString(QWidget* parent)> pickImage;
    // Starts a program on its own (the run with administrator rights);
    // false when it could not be started.
    std::function<bool(const LaunchCommand& command)> launch;
};

// The system's own: EnumDisks, an open-file dialog and LaunchDetached.
DiskSources SystemDiskSources();

}  // namespace salvora::ui
