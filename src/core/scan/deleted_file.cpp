// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/deleted_file.h"

#include "core/text/size_text.h"

namespace salvora {

std::string SizeText(const DeletedFileInfo& info) {
    return FormatSize(info.Size);
}

DeletedFileItem MakeItem(const DeletedFileInfo& info) {
    return {info.FileName, SizeText(info), info.RecordNumber, info.Resident, info.MftCluster};
}

}  // namespace salvora
