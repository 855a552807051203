// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the scan and recovery tests: fixture manifests, scans, temporary
// folders and images held in memory so that a test can damage them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/byte_source.h"
#include "core/scan/deleted_file.h"
#include "core/scan/scanner.h"
#include "core/scan/volume.h"
#include "manifest.h"
#include "temp_dir.h"

namespace salvora::test {

// Another source whose reads touching [from, to) fail, as a disk with bad
// sectors there does.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::shared_ptr<ByteSource> base, uint64_t from, uint64_t to)
        : m_base(std::move(base)), m_from(from), m_to(to) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        if (pos < m_to && pos + out.size() > m_from) return Error::Make(ErrorCode::ReadFailed, "bad sector", pos);
        return m_base->ReadAt(pos, out);
    }
    uint64_t Size() const override { return m_base->Size(); }

private:
    std::shared_ptr<ByteSource> m_base;
    uint64_t m_from, m_to;
};

// Keeps every deleted file a scan reports, in the order found.
class CollectSink : public ScanSink {
public:
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        for (auto& f : batch) files.push_back(std::move(f));
    }
    std::vector<DeletedFileInfo> files;
};

std::vector<DeletedFileInfo> ScanAll(const Volume& volume);
const DeletedFileInfo* FindRecord(const std::vector<DeletedFileInfo>& files, uint64_t record);

std::string Sha256OfFile(const std::string& path);
std::string Sha256(const std::vector<std::byte>& data);
std::vector<std::byte> ReadFileBytes(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

// One run of salvora-cli: exit status, standard output whole and by line,
// standard error.
struct CliRun {
    int status = -1;
    std::string out, err;
    std::vector<std::string> lines;
};
// Runs salvora-cli with `args` (quoted for the shell by the caller).
CliRun RunCli(const std::string& args);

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
