// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and reading QCOW and QCOW2 virtual disks through libqcow.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return salvora::fuzz::FuzzImage(salvora::ImageFormat::Qcow, "image.qcow2", data, size);
}
