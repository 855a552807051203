// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and reading EnCase images (E01) through libewf.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return salvora::fuzz::FuzzImage(salvora::ImageFormat::Ewf, "image.E01", data, size);
}
