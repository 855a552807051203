// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef _WIN32
#include <windows.h>

#include "core/platform/enum_disks.h"

namespace salvora {

// Drives C to Z that the system knows: a drive type of 0 (unknown) or 1 (no
// root directory) means the letter is not in use. A and B are never listed.
std::vector<DiskInfo> EnumDisks(const EnumRoots&) {
    std::vector<DiskInfo> out;
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        const wchar_t root[] = {letter, L':', L'\\', 0};
        const UINT type = GetDriveTypeW(root);
        if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) continue;
        DiskInfo d;
        d.Drive = {static_cast<char>(letter), ':'};
        d.Source = d.Drive;
        wchar_t fsName[MAX_PATH + 1] = {};
        DWORD serial = 0, maxLen = 0, flags = 0;
        if (GetVolumeInformationW(root, nullptr, 0, &serial, &maxLen, &flags, fsName, MAX_PATH + 1)) {
            for (const wchar_t* p = fsName; *p; ++p) d.FileSystem.push_back(static_cast<char>(*p));
        }
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace salvora
#endif
