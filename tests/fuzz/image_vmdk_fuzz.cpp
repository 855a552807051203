// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and reading VMDK virtual disks (sparse, or a descriptor) through libvmdk.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return salvora::fuzz::FuzzImage(salvora::ImageFormat::Vmdk, "image.vmdk", data, size);
}
