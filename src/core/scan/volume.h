// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/result.h"
#include "core/io/byte_source.h"
#include "core/ntfs/attribute_list.h"
#include "core/ntfs/boot_sector.h"
#include "core/ntfs/run_list.h"

namespace salvora {

// Why a volume could not be prepared; each maps to the message the user sees.
enum class PrepareError { None, CannotOpen, BootSectorUnreadable, NotNtfs, BadMft };

struct PrepareFailure {
    PrepareError kind = PrepareError::None;
    std::string userMessage;  // one of the texts in messages.h
    // "SOURCE: why", why in the user's words where the reason is a common
    // one (file not found, permission denied, not NTFS, image too short, ...),
    // else in the system's own words.
    std::string reason;
};

struct SnapshotVolumes;

// An opened NTFS volume: geometry, record size and where the MFT lies.
struct Volume {
    std::shared_ptr<ByteSource> source;
    std::string sourceName;         // what the user named (path, path#N, drive)
    ntfs::BootSector boot;
    uint32_t recordSize = 0;
    std::vector<ntfs::Run> mftRuns; // extents of $MFT's unnamed $DATA, sorted by VCN
    uint64_t mftDataSize = 0;       // bytes of MFT in use by $DATA's data size
    uint64_t mftInitializedSize = 0;
    uint64_t mftRecordCount = 0;
    // Bytes of the volume: the boot sector's sector count, bounded by the
    // source's size where the source knows it.
    uint64_t volumeBytes = 0;
    bool fromBackupBoot = false;    // the boot sector at the volume's end served
    // Shadow copies of this volume prepared so far (rows of files a
    // snapshot holds are read from it); shared by copies of the volume.
    std::shared_ptr<SnapshotVolumes> snapshots;

    // The volume as shadow copy `n` holds it, prepared on first use; the
    // failure (with the user's message) when it cannot be.
    Result<const Volume*> Snapshot(uint16_t n) const;

    // Byte position on the volume of MFT record `index`, nullopt when the runs
    // do not map it. Records never straddle a hole, but may straddle runs
    // when a record is larger than a cluster: the first byte decides here.
    std::optional<uint64_t> RecordPosition(uint64_t index) const;
    // Cluster holding the first byte of record `index` (0 when unmapped).
    uint64_t RecordCluster(uint64_t index) const;
    // Reads the MFT's bytes from `mftOffset`, following its runs.
    Result<void> ReadMftBytes(uint64_t mftOffset, std::span<std::byte> out) const;
    // Reads record `index` (raw, no fix-ups; `out` holds recordSize bytes)
    // through the MFT's runs, which a record larger than a cluster may
    // straddle; an error for a record beyond the MFT.
    Result<void> ReadRecord(uint64_t index, std::span<std::byte> out) const;
    // Tells the source that the MFT's bytes [mftOffset, mftOffset + length)
    // are read next (ByteSource::WillNeed), run by run.
    void WillNeedMft(uint64_t mftOffset, uint64_t length) const;
};

// Reads records and clusters of a prepared volume for attribute lists.
// With a budget, the reads of a whole walk share it.
class VolumeRecordReader final : public ntfs::RecordReader {
public:
    explicit VolumeRecordReader(const Volume& v, ntfs::ExtensionBudget* budget = nullptr)
        : m_v(v), m_budget(budget) {}
    uint32_t RecordSize() const override { return m_v.recordSize; }
    uint32_t ClusterSize() const override { return m_v.boot.bytesPerCluster; }
    bool ReadRecord(uint64_t n, std::span<std::byte> out) const override;
    bool ReadVolume(uint64_t pos, std::span<std::byte> out) const override;
    uint64_t VolumeClusters() const override;
    ntfs::ExtensionBudget* Budget() const override { return m_budget; }

private:
    const Volume& m_v;
    ntfs::ExtensionBudget* m_budget;
};

struct PrepareResult {
    std::unique_ptr<Volume> volume;
    PrepareFailure failure;
    bool ok() const { return volume != nullptr; }
};

// Opens the source read-only and prepares it: boot sector, NTFS check,
// record size, and the runs of $MFT (including extents reached through
// $ATTRIBUTE_LIST). A boot sector that cannot be read or is not NTFS gives
// way to the backup NTFS keeps in the volume's last sector. `sourceName` is
// a path, "path#N" for partition N of a disk image, or a drive ("C:") where
// the platform has drives.
PrepareResult PrepareVolume(const std::string& sourceName);
// Same, over an already opened source (tests, partitions).
PrepareResult PrepareVolume(std::shared_ptr<ByteSource> source, std::string sourceName);

}  // namespace salvora
