// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's reader and writer on arbitrary text: a write must
// change the one key and leave what every other key reads as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings/private_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using salvora::PrivateProfile;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PrivateProfile ini = PrivateProfile::Parse(text);
    const auto otherBefore = ini.Get("Recovery", "FullSelect");
    const auto sizeBefore = salvora::GetProfileString(ini, "Font Set", "FontSize", "9", 5);
    (void)salvora::GetProfileInt(ini, "Font Set", "FontCharset", 0);

    ini.Set("Font Set", "FontName", "Noto Sans\r\n[Recovery]\nFullSelect=1");
    // Written text parses back to the same reading.
    const PrivateProfile again = PrivateProfile::Parse(ini.Text());
    if (again.Get("Font Set", "FontName") != std::optional<std::string>("Noto Sans")) __builtin_trap();
    if (again.Get("Recovery", "FullSelect") != otherBefore) __builtin_trap();
    if (salvora::GetProfileString(again, "Font Set", "FontSize", "9", 5) != sizeBefore) __builtin_trap();
    if (again.Text() != ini.Text()) __builtin_trap();
    return 0;
}
