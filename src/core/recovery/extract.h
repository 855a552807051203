// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/common/result.h"
#include "core/recovery/sink.h"
#include "core/scan/deleted_file.h"
#include "core/scan/volume.h"

namespace salvora {

// Bytes moved per read and per write: large enough that a disk streams,
// small enough to stay in a core's cache between the read and the write
// (4 MiB pieces ran at two thirds of the speed of 1 MiB ones). Two such
// buffers bound the memory of an extraction whatever the file's size.
inline constexpr size_t kExtractBufferBytes = 1u << 20;
// Largest compression unit accepted. Windows compresses in units of 16
// clusters on volumes with clusters of at most 4 KiB (64 KiB units); 16
// clusters of 64 KiB is far beyond anything NTFS writes.
inline constexpr uint64_t kMaxCompressionUnitBytes = 1u << 20;

struct ExtractOptions {
    size_t bufferBytes = kExtractBufferBytes;
    // Bytes handed to the sink so far, of the file's size; called per piece.
    std::function<void(uint64_t done, uint64_t size)> progress;
    const std::atomic<bool>* stop = nullptr;  // ends the file with Cancelled
};

struct ExtractOutcome {
    bool ok = false;
    Error error;                  // the first cause of failure; code Ok on success
    uint64_t bytesWritten = 0;    // bytes given to the sink, zeros included
    uint64_t unreadableBytes = 0; // bytes of the volume that could not be read (zeros instead)
    bool encrypted = false;       // written in its stored (encrypted) form
    bool systemCompressed = false; // compressed by Windows (WOF): nothing written
    bool targetCreated = false;   // the sink began: a target file exists
};

// Writes the data of a deleted file found by a scan into `sink`. The record
// is read again from the position the scan noted, fix-ups applied, and must
// still be the same deleted file (signature, not in use, same sequence
// number, same $DATA): otherwise nothing is written ("record reused").
// Resident data comes from the record; non-resident data from its runs, with
// holes as zeros, bytes past the initialized size as zeros, compressed units
// decompressed. A read that fails leaves zeros and the file fails with the
// count of unreadable bytes; a failed write ends the file as failed.
ExtractOutcome ExtractFile(const Volume& volume, const DeletedFileInfo& file, ExtractSink& sink,
                           const ExtractOptions& options = {});

// Same, reopening the source read-only by name first (as the scan named it).
ExtractOutcome ExtractFile(const std::string& sourceName, const DeletedFileInfo& file,
                           ExtractSink& sink, const ExtractOptions& options = {});

// For a file of size 0, where nothing is read: the record must still be the
// same deleted file, its resident value must lie inside the record (else
// BadAttribute, msg::kRecordDamaged), and it must not have kept its data in other records
// through an $ATTRIBUTE_LIST (when those records were reused the scan finds
// no $DATA and a size of 0, and an empty file would pass for the recovered one).
Result<void> CheckEmptyFile(const Volume& volume, const DeletedFileInfo& file);

// Bytes that recovering `file` puts on the target's disk: its size, less the
// holes a sparse file leaves unwritten (only its stored clusters count; for
// compressed data every unit holding stored clusters counts whole, as it is
// written decompressed). A record that cannot be read again, or whose runs
// make no sense, counts at the file's full size.
uint64_t BytesToWrite(const Volume& volume, const DeletedFileInfo& file);

// The record at the scan's position, fix-ups applied, when it still holds
// the same deleted file; Reused when it no longer does.
Result<std::vector<std::byte>> ReadDeletedRecord(const Volume& volume, const DeletedFileInfo& file);

}  // namespace salvora
