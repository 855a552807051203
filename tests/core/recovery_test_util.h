// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the recovery tests: fixture manifests, scans, temporary folders
// and images held in memory so that a test can damage them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/byte_source.h"
#include "core/scan/deleted_file.h"
#include "core/scan/volume.h"
#include "temp_dir.h"

namespace salvora::test {

// One row of NAME.manifest.tsv: a deleted file the fixture script wrote.
struct ManifestRow {
    uint64_t record = 0;
    std::string name, folder;
    uint64_t size = 0;
    std::string sha256;
    std::string kind;
    bool Has(const std::string& tag) const;
};
std::vector<ManifestRow> ReadManifest(const std::string& image);  // "c4096" -> tests/data/c4096.manifest.tsv

std::vector<DeletedFileInfo> ScanAll(const Volume& volume);
const DeletedFileInfo* FindRecord(const std::vector<DeletedFileInfo>& files, uint64_t record);

std::string Sha256OfFile(const std::string& path);
std::string Sha256(const std::vector<std::byte>& data);
std::vector<std::byte> ReadFileBytes(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

// A fixture image loaded into memory, prepared as a volume; tests change
// its bytes through image->data() to play a damaged or changed disk.
struct MemoryVolume {
    std::shared_ptr<MemorySource> image;
    std::unique_ptr<Volume> volume;
    std::vector<DeletedFileInfo> files;
};
// Empty `volume` when the fixture is missing.
MemoryVolume LoadMemoryVolume(const std::string& archive);

// Makes the resident $DATA of `file` claim `length` bytes of value (its
// attribute's field at +16) in the image; returns the file as a new scan
// lists it.
DeletedFileInfo ClaimResidentLength(MemoryVolume& mv, const DeletedFileInfo& file, uint32_t length);

}  // namespace salvora::test
