// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file's runs cover what its $DATA says is allocated.
#include "core/scan/data_stream.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/ntfs/fixup.h"
#include "record_builder.h"

namespace salvora {
namespace {

// Only the cluster size is asked for: the record has no attribute list.
class ClusterSizeOnly final : public ntfs::RecordReader {
public:
    uint32_t RecordSize() const override { return 1024; }
    uint32_t ClusterSize() const override { return 4096; }
    bool ReadRecord(uint64_t, std::span<std::byte>) const override { return false; }
    bool ReadVolume(uint64_t, std::span<std::byte>) const override { return false; }
};

TEST(DataStream, RunsCompleteOnlyWhenTheyCoverTheAllocatedSize) {
    struct Case {
        uint64_t allocated;
        bool complete;
    } cases[] = {
        {4 * 4096, true},
        {3 * 4096 + 1, true},
        {4 * 4096 + 1, false},  // one byte into a fifth cluster
        // Rounding up by adding first would wrap this to 0 clusters.
        {UINT64_MAX, false},
        {UINT64_MAX - 4094, false},
    };
    const ClusterSizeOnly reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allocated);
        test::RecordBuilder b;
        b.FileName(u"f.bin", 1).NonResidentData({0x11, 0x04, 0x64, 0x00}, 16384, c.allocated, 16384);
        auto rec = b.Build();
        ASSERT_EQ(ntfs::ApplyFixups(rec), ntfs::FixupStatus::Ok);
        const DataStream d = CollectDataStream(rec, 64, &reader);
        ASSERT_TRUE(d.found);
        EXPECT_EQ(d.allocatedSize, c.allocated);
        EXPECT_EQ(d.runsComplete, c.complete);
    }
}

}  // namespace
}  // namespace salvora
