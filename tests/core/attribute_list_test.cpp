// SPDX-License-Identifier: GPL-3.0-or-later
// Files whose attributes an $ATTRIBUTE_LIST spread over extension records.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

#include "core/ntfs/fixup.h"
#include "core/scan/data_stream.h"
#include "core/scan/scanner.h"
#include "fixtures.h"
#include "record_builder.h"

namespace salvora {
namespace {

using test::RecordBuilder;

class FakeReader final : public ntfs::RecordReader {
public:
    std::map<uint64_t, std::vector<std::byte>> records;
    uint32_t RecordSize() const override { return 1024; }
    uint32_t ClusterSize() const override { return 4096; }
    bool ReadRecord(uint64_t n, std::span<std::byte> out) const override {
        auto it = records.find(n);
        if (it == records.end()) return false;
        std::memcpy(out.data(), it->second.data(), out.size());
        return true;
    }
    bool ReadVolume(uint64_t, std::span<std::byte>) const override { return false; }
};

std::vector<uint8_t> ListEntry(uint32_t type, uint64_t vcn, uint64_t ref) {
    std::vector<uint8_t> e(32, 0);
    for (int i = 0; i < 4; ++i) e[i] = static_cast<uint8_t>(type >> (8 * i));
    e[4] = 32;
    e[7] = 26;
    for (int i = 0; i < 8; ++i) e[8 + i] = static_cast<uint8_t>(vcn >> (8 * i));
    for (int i = 0; i < 8; ++i) e[16 + i] = static_cast<uint8_t>(ref >> (8 * i));
    return e;
}

// Base record 64 keeps $STANDARD_INFORMATION, the list and the first data
// extent; its name is in record 65 and the second extent in record 66.
// `reuseExtension`: another file took record 65 since; `reuseExtent`: 66.
FakeReader SpreadFile(bool reuseExtension, bool reuseExtent = false) {
    std::vector<uint8_t> list;
    for (auto e : {ListEntry(0x10, 0, 64), ListEntry(0x30, 0, 65), ListEntry(0x80, 0, 64),
                   ListEntry(0x80, 4, 66)})
        list.insert(list.end(), e.begin(), e.end());
    RecordBuilder base;
    base.StandardInfo(10, 20, 30, 40);
    // The list is a resident attribute (type 0x20) holding the entries.
    std::vector<uint8_t> attr(24, 0);
    attr[16] = static_cast<uint8_t>(list.size());
    attr[20] = 24;
    attr.insert(attr.end(), list.begin(), list.end());
    const uint32_t len = static_cast<uint32_t>((attr.size() + 7) & ~size_t{7});
    attr[4] = static_cast<uint8_t>(len);
    attr[5] = static_cast<uint8_t>(len >> 8);
    base.Raw(0x20, attr);
    // First extent: VCN 0-3 at LCN 100; the sizes say 8 clusters in all.
    base.NonResidentData({0x11, 0x04, 0x64, 0x00}, 30000, 32768, 30000);

    RecordBuilder name(1024, reuseExtension ? 1 : 0);
    name.BaseRecord(reuseExtension ? 0x0002000000000099ull : 0x0001000000000040ull)
        .FileName(u"spread.bin", 1, 0x0005000000000005ull);
    RecordBuilder ext(1024, reuseExtent ? 1 : 0);
    ext.BaseRecord(reuseExtent ? 0x0002000000000099ull : 0x0001000000000040ull);
    // Second extent: VCN 4-7 at LCN 200, lowest VCN 4.
    ext.NonResidentData({0x21, 0x04, 0xC8, 0x00, 0x00}, 0, 0, 0);
    auto extBytes = ext.Build();
    // Patch the extent's lowest VCN (attribute offset 16) to 4, as a writer would.
    const uint32_t at = ext.LastAttributeOffset();
    extBytes[at + 16] = std::byte{4};
    extBytes[at + 24] = std::byte{7};

    FakeReader r;
    r.records[64] = base.Build();
    r.records[65] = name.Build();
    r.records[66] = extBytes;
    return r;
}

TEST(AttributeList, NameAndExtentsInExtensionRecordsAreGathered) {
    FakeReader r = SpreadFile(false);
    auto rec = r.records[64];
    DeletedFileInfo f;
    ASSERT_TRUE(ExamineRecord(rec, 64, f, &r));
    EXPECT_EQ(f.FileName, "spread.bin");
    EXPECT_EQ(f.Folder.Text(), "");
    EXPECT_EQ(f.Size, 30000u);
    EXPECT_EQ(f.CreationTime, 10u);
    EXPECT_FALSE(f.Damaged);

    DataStream d = CollectDataStream(rec, 64, &r);
    ASSERT_TRUE(d.found);
    ASSERT_EQ(d.runs.size(), 2u);
    EXPECT_EQ(d.runs[0], (ntfs::Run{0, 100, 4, false}));
    EXPECT_EQ(d.runs[1], (ntfs::Run{4, 200, 4, false}));
    EXPECT_TRUE(d.runsComplete);

    // Without a reader only the base is seen: no name, but data, so it is
    // listed under its record number.
    auto again = r.records[64];
    ASSERT_TRUE(ExamineRecord(again, 64, f, nullptr));
    EXPECT_EQ(f.FileName, "文件64.dat");
    EXPECT_EQ(f.NameFrom, NameSource::Record);
    EXPECT_EQ(f.Size, 30000u);
}

TEST(AttributeList, ReusedExtensionRecordIsNotTaken) {
    FakeReader r = SpreadFile(true);
    auto rec = r.records[64];
    DeletedFileInfo f;
    // Its only name now belongs to another file; its data is still its own,
    // whole, so the file is not damaged: it lost its name, nothing else.
    ASSERT_TRUE(ExamineRecord(rec, 64, f, &r));
    EXPECT_EQ(f.NameFrom, NameSource::Record);
    EXPECT_EQ(f.Size, 30000u);
    EXPECT_FALSE(f.Damaged);
    DataStream d = CollectDataStream(rec, 64, &r);
    EXPECT_TRUE(d.runsComplete);
    EXPECT_FALSE(d.damaged);

    // The record with its second extent taken: its data's map is broken.
    FakeReader lost = SpreadFile(false, true);
    rec = lost.records[64];
    ASSERT_TRUE(ExamineRecord(rec, 64, f, &lost));
    EXPECT_EQ(f.FileName, "spread.bin");
    EXPECT_TRUE(f.Damaged);
    d = CollectDataStream(rec, 64, &lost);
    EXPECT_FALSE(d.runsComplete);
    EXPECT_TRUE(d.damaged);
}

TEST(AttributeList, RealFragmentedFileComesTogetherFromItsExtents) {
    // ntfs-3g spread scattered.bin (700 data runs with 699 holes between
    // them) over four records; on deletion it dropped the name from the
    // extension record (the name stays in that record's slack), but its data
    // is all there.
    const std::string image = test::UnpackedImage("attrlist.img.gz");
    if (image.empty()) SALVORA_NEEDS("attrlist.img.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    const Volume& v = *prepared.volume;
    VolumeRecordReader reader(v);
    std::vector<std::byte> rec(v.recordSize);
    ASSERT_TRUE(reader.ReadRecord(64, rec));
    ntfs::ApplyFixups(rec);
    DataStream d = CollectDataStream(rec, 64, &reader);
    ASSERT_TRUE(d.found);
    EXPECT_TRUE(d.runsComplete);
    EXPECT_EQ(d.dataSize, 5730304u);
    EXPECT_GT(d.runs.size(), 1000u);

    const std::string out = std::string(SALVORA_FIXTURE_CACHE_DIR) + "/scattered.bin";
    {
        std::ofstream o(out, std::ios::binary);
        std::vector<std::byte> buf(v.boot.bytesPerCluster);
        uint64_t left = d.dataSize;
        for (const auto& run : d.runs) {
            for (uint64_t k = 0; k < run.length && left; ++k) {
                std::fill(buf.begin(), buf.end(), std::byte{0});
                if (!run.sparse) {
                    ASSERT_TRUE(v.source->ReadExact((run.lcn + k) * v.boot.bytesPerCluster, buf).ok());
                }
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
                o.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
    }
    EXPECT_EQ(test::RunCommand("sha256sum " + test::ShellQuote(out) + " | cut -c1-64"),
              "5eff0c8259fa7847f8e828ebaf35a5a12014bec2283609449a784568a5cc42e4\n");
}

}  // namespace
}  // namespace salvora
