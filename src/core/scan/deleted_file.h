// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/common/compact_string.h"
#include "core/recoverability/file_state.h"
#include "core/scan/folder.h"

namespace salvora {

// Where a listed file's name comes from.
enum class NameSource : uint8_t {
    FileName,  // a $FILE_NAME attribute of the record
    Slack,     // a complete $FILE_NAME left after the end marker of the record or an extension record
    Record,    // none found: "文件" + record number + the extension its first bytes suggest
};

// Where a row comes from: a deleted file's MFT record, or the deep scan's
// sweep of free clusters. A find has no record: its data is Size bytes from
// cluster MftCluster on (RecordOffset holds its byte position), contiguous
// unless the sweep joined it across allocated clusters (then its pieces are
// noted in core/carve/pieces.h); its State says whether its structure ended
// (Intact) or broke before its end (Incomplete).
enum class RowOrigin : uint8_t { Mft, Carved };

// Everything the scan keeps of one deleted file: the list row's fields and
// what extraction, properties and the original folder need later. The scan
// keeps one per deleted file (a million and more on a large volume), and
// writing them is most of its memory traffic: the fields are ordered so that
// none pads, and the small ones share bits.
struct DeletedFileInfo {
    // Row fields.
    CompactString FileName;        // long (Win32 or POSIX) name, UTF-8
    CompactString ShortName;       // DOS 8.3 name, or ""
    FolderRef Folder;              // original folder; Folder.Text() is "/" for the root
    uint64_t Size = 0;             // bytes of the unnamed $DATA; 0 when there is none
    uint64_t RecordNumber = 0;     // MFT record number
    uint64_t MftCluster = 0;       // cluster that holds the record's first byte

    // Kept for later use.
    uint64_t RecordOffset = 0;     // byte position of the record on the volume
    uint64_t CreationTime = 0;     // FILETIMEs
    uint64_t ModificationTime = 0;
    uint64_t AccessTime = 0;
    uint64_t MftChangeTime = 0;

    // How much of the data is still its own; known once the walk is over
    // (ScanSink::OnRecoverability), Unknown until then.
    uint64_t IntactBytes = 0;
    uint64_t OverwrittenBytes = 0;

    uint32_t DataOffset = 0;       // resident: content position; else $DATA position (in the record)
    uint16_t Sequence = 0;         // record sequence number at the scan
    // A named data stream's row: FileName is "name:stream" and these are the
    // bytes of "stream" at its end; 0 for the file's main data.
    uint16_t StreamNameBytes = 0;
    uint16_t DataFlags = 0;        // $DATA attribute flags (compressed, encrypted, sparse)
    // A file a shadow copy holds that the volume has no more: the number of
    // that snapshot, whose volume its record and data are read from (its
    // record is in use there; State is InSnapshot). 0 for the volume's own
    // deleted files.
    uint16_t Snapshot = 0;
    uint8_t Links = 0;             // names of the record that are not DOS names (hard links), at most 255
    uint8_t IntactPercent = 0;     // of a partly overwritten file
    FileState State = FileState::Unknown;
    NameSource NameFrom : 2 = NameSource::FileName;
    RowOrigin Origin : 1 = RowOrigin::Mft;
    ContentVerdict Content : 2 = ContentVerdict::NotChecked;
    bool Resident : 1 = false;     // data inside the MFT record
    bool HasData : 1 = false;      // an unnamed $DATA was found in the record
    bool Damaged : 1 = false;      // fix-up or attribute chain was inconsistent
};
// The budget of one deleted file in the scan's table, beyond its names' bytes.
static_assert(sizeof(void*) != 8 || sizeof(DeletedFileInfo) <= 120);

// One list row as the result list shows it.
struct DeletedFileItem {
    std::string FileName;
    std::string SizeText;
    uint64_t RecordNumber = 0;
    bool Resident = false;
    uint64_t MftCluster = 0;
};

// The stream's name ("" for the main data) and the file's name without it.
std::string_view StreamName(const DeletedFileInfo& info);
std::string_view BaseName(const DeletedFileInfo& info);
// "file_name", "slack", "record": the command-line tool's words.
const char* NameSourceKey(NameSource source);

DeletedFileItem MakeItem(const DeletedFileInfo& info);
inline bool IsCarved(const DeletedFileInfo& info) { return info.Origin != RowOrigin::Mft; }
// Its names in blocks of their own: for a row kept long after the rows made
// beside it, whose names share chunks with its own (CompactString::Written).
inline void OwnNames(DeletedFileInfo& info) {
    info.FileName.OwnBlock();
    info.ShortName.OwnBlock();
}
std::string SizeText(const DeletedFileInfo& info);

}  // namespace salvora
