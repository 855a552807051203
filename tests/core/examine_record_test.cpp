// SPDX-License-Identifier: GPL-3.0-or-later
// Corner cases of one MFT record, on hand-built records; and one record of
// a real volume examined on its own.
#include <gtest/gtest.h>

#include <functional>

#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/scan/scanner.h"
#include "record_builder.h"
#include "recovery_test_util.h"

namespace salvora {
namespace {

using test::RecordBuilder;

// Byte i is (7i+1) mod 256; for example, i=37 gives 260, which wraps to 4. Because 7 is odd, the
// sequence repeats only every 256 bytes, so a byte read from the wrong offset almost always shows
// up as a mismatch.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

// A 700-byte resident value in a 1024-byte record must cross the sector end at 512. The two
// asserts below prove it: the value starts before 510 and ends past 512. So bytes 510 and 511,
// which hold the update sequence on disk, fall inside the content. The loop reads `rec` after
// ExamineRecord, so the restored bytes are the ones in the caller's buffer.
TEST(ExamineRecord, ResidentDataAcrossSectorEndIsRestoredByFixup) {
    RecordBuilder b;
    b.StandardInfo(1, 2, 3, 4).FileName(u"a.txt", 1);
    const auto content = Pattern(700);
    b.ResidentData(content);
    auto rec = b.Build();
    DeletedFileInfo f;
    // The second argument is the record number.
    ASSERT_TRUE(ExamineRecord(rec, 40, f));
    EXPECT_FALSE(f.Damaged);
    EXPECT_TRUE(f.Resident);
    EXPECT_EQ(f.Size, 700u);
    ASSERT_LT(f.DataOffset, 510u);
    ASSERT_GT(f.DataOffset + 700, 512u);
    // The bytes at the sector end are the file's own after the fix-up.
    for (size_t i = 0; i < 700; ++i)
        ASSERT_EQ(std::to_integer<uint8_t>(rec[f.DataOffset + i]), content[i]) << i;
}

TEST(ExamineRecord, BrokenFixupIsStillExaminedAndMarkedDamaged) {
    RecordBuilder b;
    b.FileName(u"torn.doc", 1).ResidentData(Pattern(10));
    // A broken check in sector 1 does not drop the record. Its name is still read and the row is
    // listed, with only Damaged set.
    auto rec = b.Build(/*breakSector=*/1);
    DeletedFileInfo f;
    ASSERT_TRUE(ExamineRecord(rec, 41, f));
    EXPECT_TRUE(f.Damaged);
    EXPECT_EQ(f.FileName, "torn.doc");
}

struct FlagCase {
    uint16_t flags;
    bool listed;
};
class ExamineRecordFlags : public ::testing::TestWithParam<FlagCase> {};
// The builder's second argument is the header flags word. Of the values tried, only 0x0000 is
// listed; each single bit 1, 2, 4 or 8, and 1|2 together, keeps the record off the list.
TEST_P(ExamineRecordFlags, OnlyFreeFileRecordsAreListed) {
    RecordBuilder b(1024, GetParam().flags);
    b.FileName(u"x", 1).ResidentData({1});
    auto rec = b.Build();
    DeletedFileInfo f;
    EXPECT_EQ(ExamineRecord(rec, 30, f), GetParam().listed);
}
INSTANTIATE_TEST_SUITE_P(Flags, ExamineRecordFlags,
                         ::testing::Values(FlagCase{0x0000, true}, FlagCase{0x0001, false},
                                           FlagCase{0x0002, false}, FlagCase{0x0003, false},
                                           FlagCase{0x0004, false}, FlagCase{0x0008, false}));

// The numbers are name namespaces. In these cases 1 is taken as the file name over 0 or 2 in
// either order. A name in namespace 2 becomes ShortName only beside a 1, and a name in 3 stands
// alone with no short name. Lone surrogate halves come out as U+FFFD (EF BF BD).
TEST(ExamineRecord, NamesWin32PreferredAndDosNameAnywhereIsShortName) {
    struct Case {
        std::vector<std::pair<std::u16string, uint8_t>> names;
        const char* fileName;
        const char* shortName;
    } cases[] = {
        {{{u"LONGFI~1.TXT", 2}, {u"long file name.txt", 1}}, "long file name.txt", "LONGFI~1.TXT"},
        {{{u"long file name.txt", 1}, {u"LONGFI~1.TXT", 2}}, "long file name.txt", "LONGFI~1.TXT"},
        {{{u"posix:name", 0}, {u"win32.txt", 1}}, "win32.txt", ""},
        {{{u"only-posix", 0}}, "only-posix", ""},
        {{{u"SHORT.TXT", 3}}, "SHORT.TXT", ""},
        {{{u"DOSONLY.TXT", 2}}, "DOSONLY.TXT", ""},
        {{{u"\u62a5\u544a.txt", 1}}, "\xe6\x8a\xa5\xe5\x91\x8a.txt", ""},
        {{{std::u16string(u"a\xD800z"), 1}}, "a\xEF\xBF\xBDz", ""},  // lone surrogate
        // Every length of UTF-8: 1-4 bytes, a pair at the end, lone halves at the end.
        {{{u"\u00e9\u62a5\U0001F600", 1}}, "\xC3\xA9\xE6\x8A\xA5\xF0\x9F\x98\x80", ""},
        {{{std::u16string(u"x\xDC00"), 1}}, "x\xEF\xBF\xBD", ""},
        {{{std::u16string(u"x\xD83D"), 1}}, "x\xEF\xBF\xBD", ""},
    };
    for (const auto& c : cases) {
        RecordBuilder b;
        for (const auto& [n, ns] : c.names) b.FileName(n, ns);
        b.ResidentData({});
        auto rec = b.Build();
        DeletedFileInfo f;
        ASSERT_TRUE(ExamineRecord(rec, 50, f));
        EXPECT_EQ(f.FileName, c.fileName);
        EXPECT_EQ(f.ShortName, c.shortName);
    }
}

// Several names (hard links): one row under the Win32 name; a DOS name is
// its short name only when it stands in the same folder.
TEST(ExamineRecord, LinksGiveOneRowAndShortNameOnlyFromTheSameFolder) {
    // This is a file reference to another folder, whose parent is not the 5 given to the Win32
    // name. So the DOS name OTHERL~1 is not taken as the short name.
    constexpr uint64_t kOther = 0x0001000000000040ull;
    RecordBuilder b;
    b.FileName(u"link in other folder", 0, kOther).FileName(u"OTHERL~1", 2, kOther)
        .FileName(u"Win32 name.txt", 1, 5).ResidentData(Pattern(5));
    auto rec = b.Build();
    std::vector<DeletedFileInfo> rows;
    // Three names give Links 2: the POSIX and Win32 names count, but the DOS name does not. Only
    // one row is made, and its parentRef is that of the Win32 name.
    const RecordRows r = ExamineRecordRows(rec, 57, rows, nullptr, {true, 0});
    EXPECT_EQ(r.rows, 1u);
    EXPECT_EQ(r.parentRef, 5u);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FileName, "Win32 name.txt");
    EXPECT_EQ(rows[0].ShortName, "");
    EXPECT_EQ(rows[0].Links, 2u);
}

TEST(ExamineRecord, DataIsTheUnnamedStreamNotTheFirst) {
    RecordBuilder b;
    // The named Zone.Identifier stream comes first. Size and DataOffset must still come from the
    // later unnamed attribute. Its value starts 24 bytes into the attribute because it has no name
    // to skip.
    b.FileName(u"ads.txt", 1).ResidentData(Pattern(33), u"Zone.Identifier").ResidentData(Pattern(5));
    auto rec = b.Build();
    DeletedFileInfo f;
    ASSERT_TRUE(ExamineRecord(rec, 51, f));
    EXPECT_EQ(f.Size, 5u);
    EXPECT_EQ(f.DataOffset, b.LastAttributeOffset() + 24);
}

TEST(ExamineRecord, NonResidentSizeIs64BitAndDataOffsetIsTheAttribute) {
    RecordBuilder b;
    b.FileName(u"big.iso", 1)
        .NonResidentData({0x41, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00}, 5000000000ull, 5000003584ull,
                         5000000000ull);
    auto rec = b.Build();
    DeletedFileInfo f;
    ASSERT_TRUE(ExamineRecord(rec, 52, f));
    EXPECT_FALSE(f.Resident);
    EXPECT_EQ(f.Size, 5000000000ull);
    // For non-resident data, DataOffset points at the attribute header itself, not at a value.
    EXPECT_EQ(f.DataOffset, b.LastAttributeOffset());
}

// There are four blocks. A named record without data is listed with size 0. A nameless record with
// data is named from its record number, e.g. 54 gives 文件54.dat, and keeps its standard-information
// times. A nameless, empty record is not listed. An extension record is skipped even though it has
// a name and data.
TEST(ExamineRecord, NoDataListedWithSizeZero_NamelessListedForItsData_ExtensionSkipped) {
    {
        RecordBuilder b;
        b.FileName(u"nodata", 1);
        auto rec = b.Build();
        DeletedFileInfo f;
        ASSERT_TRUE(ExamineRecord(rec, 53, f));
        EXPECT_EQ(f.Size, 0u);
        EXPECT_FALSE(f.HasData);
    }
    {
        RecordBuilder b;
        b.StandardInfo(1, 2, 3, 4).ResidentData(Pattern(9));
        auto rec = b.Build();
        DeletedFileInfo f;
        ASSERT_TRUE(ExamineRecord(rec, 54, f));
        EXPECT_EQ(f.FileName, "文件54.dat");
        EXPECT_EQ(f.NameFrom, NameSource::Record);
        EXPECT_EQ(f.CreationTime, 1u);
    }
    {
        // Nameless and without data: nothing a user could want back.
        RecordBuilder b;
        b.StandardInfo(1, 2, 3, 4).ResidentData({});
        auto rec = b.Build();
        DeletedFileInfo f;
        EXPECT_FALSE(ExamineRecord(rec, 56, f));
    }
    {
        RecordBuilder b;
        // Setting a base record reference makes this an extension record, so it is skipped despite
        // its name and 9 bytes of data.
        b.BaseRecord(0x0001000000000030ull).FileName(u"ext", 1).ResidentData(Pattern(9));
        auto rec = b.Build();
        DeletedFileInfo f;
        EXPECT_FALSE(ExamineRecord(rec, 55, f));
    }
}

TEST(ExamineRecord, TimesComeFromStandardInformationWhenPresent) {
    RecordBuilder b;
    // Standard information times win over the name's times when both are present.
    b.StandardInfo(100, 200, 300, 400).FileName(u"t", 1, 5, 9000).ResidentData({});
    auto rec = b.Build();
    DeletedFileInfo f;
    ASSERT_TRUE(ExamineRecord(rec, 56, f));
    EXPECT_EQ(f.CreationTime, 100u);
    EXPECT_EQ(f.ModificationTime, 200u);
    EXPECT_EQ(f.MftChangeTime, 300u);
    EXPECT_EQ(f.AccessTime, 400u);

    RecordBuilder c;
    c.FileName(u"t", 1, 5, 9000).ResidentData({});
    auto rec2 = c.Build();
    // `f` is reused from the first case. All four times must be overwritten, taken here from the
    // name attribute as 9000 to 9003.
    ASSERT_TRUE(ExamineRecord(rec2, 57, f));
    EXPECT_EQ(f.CreationTime, 9000u);
    EXPECT_EQ(f.ModificationTime, 9001u);
    EXPECT_EQ(f.MftChangeTime, 9002u);
    EXPECT_EQ(f.AccessTime, 9003u);
}

TEST(ExamineRecord, BadAttributeChainsEndTheWalk) {
    // Length 0, length below the header, and an attribute running past the
    // record: each ends the walk without reading outside the record.
    for (uint32_t len : {0u, 8u, 0x7FFFFFF0u}) {
        RecordBuilder b;
        b.FileName(u"before", 1);
        std::vector<uint8_t> body(24, 0);
        body[4] = len & 0xFF;
        body[5] = (len >> 8) & 0xFF;
        body[6] = (len >> 16) & 0xFF;
        body[7] = (len >> 24) & 0xFF;
        b.Raw(0x80, body);
        auto rec = b.Build();
        DeletedFileInfo f;
        ASSERT_TRUE(ExamineRecord(rec, 58, f)) << len;
        EXPECT_EQ(f.FileName, "before");
        EXPECT_TRUE(f.Damaged);
        EXPECT_FALSE(f.HasData);
    }
}

TEST(ExamineRecord, ResidentValuePastTheAttributeIsNotData) {
    RecordBuilder b;
    b.FileName(u"liar", 1).ResidentData(Pattern(16));
    auto rec = b.Build();
    // Claim 4000 bytes of content in a 1024-byte record.
    const uint32_t at = b.LastAttributeOffset();
    // Bytes 16 and 17 form the value length, 0x0FA0 = 4000, far beyond the 1024-byte record.
    rec[at + 16] = std::byte(0xA0);
    rec[at + 17] = std::byte(0x0F);
    DeletedFileInfo f;
    ASSERT_TRUE(ExamineRecord(rec, 59, f));
    EXPECT_TRUE(f.Damaged);
}

// The walk over non-resident attributes alone (the live files' clusters)
// stops, passes over and reports damage exactly where the full walk does.
TEST(AttributeWalk, NonResidentOnlyIsTheFullWalkFiltered) {
    // The five attributes are standard info, name, unnamed non-resident data, resident "small" and
    // non-resident "big". offsets[1] to offsets[3] and `last` index the second through fifth.
    RecordBuilder b(1024, ntfs::kRecordInUse);
    b.StandardInfo(1, 2, 3, 4).FileName(u"mixed.bin", 1);
    b.NonResidentData({0x11, 0x04, 0x20, 0x00}, 16384, 16384, 16384);
    b.ResidentData(Pattern(40), u"small");
    b.NonResidentData({0x11, 0x02, 0x40, 0x00}, 8192, 8192, 8192, 0, u"big");
    const uint32_t last = b.LastAttributeOffset();
    auto built = b.Build();
    // Fix-ups are applied once here, so each spoiled copy below tests only the attribute walk.
    ASSERT_EQ(ntfs::ApplyFixups(built), ntfs::FixupStatus::Ok);
    std::vector<uint32_t> offsets;
    {
        ntfs::AttributeIterator it(built);
        while (auto a = it.Next()) offsets.push_back(a->offset);
    }
    ASSERT_EQ(offsets.size(), 5u);
    // Writes v little-endian at `at`, the same layout the header and attribute fields use.
    auto put32 = [](std::vector<std::byte>& r, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = std::byte((v >> (8 * i)) & 0xFF);
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<std::byte>&)> spoil;
    };
    const Case cases[] = {
        {"whole", [](std::vector<std::byte>&) {}},
        {"resident value past its attribute", [&](auto& r) { put32(r, offsets[1] + 16, 4000); }},
        {"non-resident header cut short", [&](auto& r) { put32(r, offsets[2] + 4, 40); }},
        {"length below a header", [&](auto& r) { put32(r, offsets[3] + 4, 8); }},
        {"attribute past the used size", [&](auto& r) { put32(r, last + 4, 0x7FFFFFF0u); }},
        {"no end marker", [&](auto& r) { put32(r, 24, last + 8); }},
        {"first attribute out of place", [&](auto& r) { r[20] = std::byte(8); }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so damage from one case never carries into the next.
        auto rec = built;
        c.spoil(rec);
        std::vector<uint32_t> full, only;
        // Both iterators read the same spoiled bytes. Filtering the full walk to non-resident
        // attributes must give the same offsets, damaged flag and end-marker flag as
        // NextNonResident.
        ntfs::AttributeIterator all(rec), nonResident(rec);
        while (auto a = all.Next())
            if (a->nonResident) full.push_back(a->offset);
        while (auto a = nonResident.NextNonResident()) {
            EXPECT_TRUE(a->nonResident) << c.what;
            only.push_back(a->offset);
        }
        EXPECT_EQ(only, full) << c.what;
        EXPECT_EQ(nonResident.damaged(), all.damaged()) << c.what;
        EXPECT_EQ(nonResident.endMarker(), all.endMarker()) << c.what;
    }
}

// A record asked for by number (recover --record) is described as the walk
// describes it, position and cluster included; only the folder needs the walk.
TEST(ExamineDeletedRecord, AgreesWithTheWalk) {
    const auto mv = test::LoadMemoryVolume("c4096.img.gz");
    ASSERT_TRUE(mv.volume);
    ASSERT_FALSE(mv.files.empty());
    // Every record the walk listed is examined again alone. Everything matches except Folder,
    // which stays empty without the walk.
    for (const auto& walked : mv.files) {
        DeletedFileInfo one;
        ASSERT_TRUE(ExamineDeletedRecord(*mv.volume, walked.RecordNumber, one)) << walked.RecordNumber;
        EXPECT_EQ(one.FileName, walked.FileName);
        EXPECT_EQ(one.Size, walked.Size);
        EXPECT_EQ(one.RecordOffset, walked.RecordOffset);
        EXPECT_NE(one.MftCluster, 0u);
        EXPECT_EQ(one.MftCluster, walked.MftCluster);
        EXPECT_EQ(one.DataOffset, walked.DataOffset);
        EXPECT_TRUE(one.Folder.empty());
    }
    DeletedFileInfo none;
    EXPECT_FALSE(ExamineDeletedRecord(*mv.volume, 0, none));  // $MFT: in use
    // mftRecordCount is one past the last record, so it and UINT64_MAX are both out of range.
    EXPECT_FALSE(ExamineDeletedRecord(*mv.volume, mv.volume->mftRecordCount, none));
    EXPECT_FALSE(ExamineDeletedRecord(*mv.volume, UINT64_MAX, none));
}

// Every stride the header gives, whatever the record's size: each stride's
// last two bytes get their entry back; a count that does not divide the
// record into strides of at least 256 bytes applies nothing.
TEST(Fixup, StridesFromTheCount) {
    struct Case {
        size_t size;
        uint16_t count;  // entries: the sequence number and one per stride
        bool ok;
    };
    // The stride size is the record size divided by (count - 1). So 1024/3 gives 2×512, 1024/5
    // gives 4×256, and 4096/9 gives 8×512. Count 4 leaves 3 strides that do not divide 1024, and
    // count 9 gives 128-byte strides. Counts 0 and 1 leave no stride, and a 6-byte record has no
    // room for the header.
    const Case cases[] = {
        {1024, 3, true}, {1024, 5, true}, {1024, 2, true},  {4096, 9, true},   {4096, 2, true},
        {1024, 4, false}, {1024, 9, false}, {1024, 1, false}, {1024, 0, false}, {6, 3, false},
    };
    for (const Case& c : cases) {
        std::vector<std::byte> rec(c.size, std::byte{0});
        const uint16_t usaOfs = 8;
        if (c.size >= 8) {
            rec[4] = std::byte(usaOfs);
            rec[6] = std::byte(c.count & 0xFF);
            rec[7] = std::byte(c.count >> 8);
        }
        // Counts of 0 or 1 still get 1 here only to keep the division defined; those cases fill in
        // nothing.
        const size_t strides = c.count > 1 ? c.count - 1u : 1;
        for (size_t i = 0; c.ok && i <= strides; ++i) {
            rec[usaOfs + 2 * i] = std::byte(0xA0 + i);  // entry 0: the sequence number
            rec[usaOfs + 2 * i + 1] = std::byte(0x5A);
        }
        // Each stride ends with the sequence number, A0 5A. After the fix-up, stride i must end
        // with its own entry, A0+i.
        for (size_t i = 1; c.ok && i <= strides; ++i) {
            rec[i * (c.size / strides) - 2] = std::byte(0xA0);
            rec[i * (c.size / strides) - 1] = std::byte(0x5A);
        }
        const auto before = rec;
        const auto status = ntfs::ApplyFixups(rec);
        if (!c.ok) {
            EXPECT_EQ(status, ntfs::FixupStatus::BadHeader) << c.size << "/" << c.count;
            EXPECT_EQ(rec, before) << c.size << "/" << c.count;
            continue;
        }
        EXPECT_EQ(status, ntfs::FixupStatus::Ok) << c.size << "/" << c.count;
        for (size_t i = 1; i <= strides; ++i)
            EXPECT_EQ(rec[i * (c.size / strides) - 2], std::byte(0xA0 + i)) << c.size << "/" << c.count << " " << i;
    }
}

TEST(Fixup, HeaderOutOfRangeAppliesNothing) {
    RecordBuilder b;
    b.FileName(u"x", 1);
    auto rec = b.Build();
    auto copy = rec;
    copy[6] = std::byte(0x40);  // 64 strides cannot fit a 1024-byte record
    EXPECT_EQ(ntfs::ApplyFixups(copy), ntfs::FixupStatus::BadHeader);
    // The unchanged record still applies, so the count alone caused the refusal.
    EXPECT_EQ(ntfs::ApplyFixups(rec), ntfs::FixupStatus::Ok);
}

}  // namespace
}  // namespace salvora
