// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and reading VHD and VHDX virtual disks through libvhdi (the VHDX path is told apart by its signature inside the library).
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return salvora::fuzz::FuzzImage(salvora::ImageFormat::Vhd, "image.vhd", data, size);
}
