// SPDX-License-Identifier: GPL-3.0-or-later
// Where the partition dialog gets its rows: the system's drives and the
// image file the user picks. Tests put made-up lists and a fixed path here.
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "core/platform/enum_disks.h"

class QWidget;

namespace salvora::ui {

struct DiskSources {
    // The drives of this system, in the order they are listed.
    std::function<std::vector<DiskInfo>()> enumDisks;
    // A disk image file chosen by the user, or empty text when none was.
    std::function<QString(QWidget* parent)> pickImage;
};

// The system's own: EnumDisks and an open-file dialog.
DiskSources SystemDiskSources();

}  // namespace salvora::ui
