// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/deleted_file.h"

#include <algorithm>

#include "core/text/size_text.h"

namespace salvora {

// Small helpers over DeletedFileInfo. They split a named stream's row "name:stream" using
// StreamNameBytes, turn NameSource into the command-line tool's words, and build the list row with
// its size text.
std::string SizeText(const DeletedFileInfo& info) {
    return FormatSize(info.Size);
}

std::string_view StreamName(const DeletedFileInfo& info) {
    const size_t n = std::min<size_t>(info.StreamNameBytes, info.FileName.size());
    // StreamNameBytes is clamped to the name's length. Example: "a.txt:x" with 1 gives "x".
    return std::string_view(info.FileName).substr(info.FileName.size() - n);
}

std::string_view BaseName(const DeletedFileInfo& info) {
    // Example: "a.txt:x" with 1 keeps 7 − 1 − 1 = 5 bytes, giving "a.txt". A count of 0, or one
    // covering the whole name, returns the full name.
    if (info.StreamNameBytes == 0 || info.StreamNameBytes >= info.FileName.size()) return info.FileName;
    // Less the stream's name and the ":" before it.
    return std::string_view(info.FileName).substr(0, info.FileName.size() - info.StreamNameBytes - 1);
}

const char* NameSourceKey(NameSource source) {
    switch (source) {
    case NameSource::Slack: return "slack";
    case NameSource::Record: return "record";
    case NameSource::FileName: break;
    }
    // FileName, and any value outside the enum, reads "file_name".
    return "file_name";
}

DeletedFileItem MakeItem(const DeletedFileInfo& info) {
    return {info.FileName.str(), SizeText(info), info.RecordNumber, info.Resident, info.MftCluster};
}

}  // namespace salvora
