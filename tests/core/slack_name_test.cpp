// SPDX-License-Identifier: GPL-3.0-or-later
// Names left after a record's end marker: taken only when whole and
// consistent. A wrong name is worse than none, so most cases here are near
// misses that must be refused.
#include <gtest/gtest.h>

#include <functional>

#include "core/ntfs/fixup.h"
#include "core/ntfs/names.h"
#include "core/ntfs/slack_name.h"
#include "core/scan/record_names.h"
#include "core/scan/volume.h"
#include "fixtures.h"
#include "record_builder.h"

namespace salvora {
namespace {

using test::RecordBuilder;

constexpr uint64_t kTime = 130000000000000000ull;  // 2012
constexpr uint64_t kParent = 0x0002000000000040ull;  // record 64, sequence 2

void Put(std::vector<std::byte>& r, size_t at, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) r[at + i] = std::byte(static_cast<uint8_t>(v >> (8 * i)));
}

// A record whose last attribute, a $FILE_NAME "old name.txt", was removed:
// with `headLost` the end marker stands over its first 8 bytes (as ntfs-3g
// leaves it); otherwise an $OBJECT_ID before it was removed that way and the
// name follows whole. Fix-ups applied. `nameAt` is the name attribute's start.
struct Slack {
    std::vector<std::byte> rec;
    uint32_t nameAt = 0;
    size_t Value(size_t off) const { return nameAt + 24 + off; }
};

Slack MakeSlack(bool headLost, const std::u16string& name = u"old name.txt", uint8_t nameSpace = 1) {
    RecordBuilder b;
    b.StandardInfo(kTime, kTime, kTime, kTime);
    uint32_t removed = 0;
    if (!headLost) {
        b.Raw(0x40, std::vector<uint8_t>(16, 0x11));
        removed = b.LastAttributeOffset();
    }
    b.FileName(name, nameSpace, kParent, kTime);
    Slack s;
    s.nameAt = b.LastAttributeOffset();
    s.rec = b.Build();
    ntfs::ApplyFixups(s.rec);
    const uint32_t marker = headLost ? s.nameAt : removed;
    Put(s.rec, marker, 0xFFFFFFFF, 4);
    Put(s.rec, marker + 4, 0, 4);
    if (headLost) Put(s.rec, marker + 8, 0, 8);
    Put(s.rec, 24, marker + 8, 4);  // bytes in use end after the marker
    return s;
}

std::vector<ntfs::FileName> Find(const Slack& s, uint64_t mftRecords = 1000) {
    return ntfs::FindSlackFileNames(s.rec, ntfs::SlackLimits{mftRecords});
}

TEST(SlackName, WholeNameAfterTheEndMarkerIsTakenInBothForms) {
    for (bool headLost : {true, false}) {
        SCOPED_TRACE(headLost ? "head under the end marker" : "whole attribute");
        const Slack s = MakeSlack(headLost);
        const auto names = Find(s);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(ntfs::Utf16ToUtf8(names[0].name), "old name.txt");
        EXPECT_EQ(names[0].parentRef, kParent);
        EXPECT_EQ(names[0].creationTime, kTime);
        EXPECT_EQ(names[0].nameSpace, 1);
    }
}

TEST(SlackName, LiveNamesAreNotSlack) {
    RecordBuilder b;
    b.StandardInfo(kTime, kTime, kTime, kTime).FileName(u"live.txt", 1, kParent, kTime);
    auto rec = b.Build();
    ntfs::ApplyFixups(rec);
    EXPECT_TRUE(ntfs::FindSlackFileNames(rec, {}).empty());
}

struct NearMiss {
    const char* name;
    bool headLost;
    std::function<void(Slack&)> edit;
};

class SlackNearMiss : public ::testing::TestWithParam<NearMiss> {};

TEST_P(SlackNearMiss, IsNotTakenForAName) {
    Slack s = MakeSlack(GetParam().headLost);
    GetParam().edit(s);
    EXPECT_TRUE(Find(s).empty());
}

// The value of "old name.txt": 66 + 24 bytes; the name length byte is at 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlackNearMiss,
    ::testing::Values(
        NearMiss{"TruncatedByTheRecordEnd", true, [](Slack& s) { s.rec.resize(s.Value(66 + 23)); }},
        NearMiss{"ValueLengthOneMore", true, [](Slack& s) { Put(s.rec, s.nameAt + 16, 66 + 24 + 1, 4); }},
        NearMiss{"ValueLengthOneLess", true, [](Slack& s) { Put(s.rec, s.nameAt + 16, 66 + 24 - 1, 4); }},
        NearMiss{"NameLengthOneMorePastTheValue", true, [](Slack& s) { Put(s.rec, s.Value(64), 13, 1); }},
        NearMiss{"NameLengthOneLess", true, [](Slack& s) { Put(s.rec, s.Value(64), 11, 1); }},
        NearMiss{"NameLengthZero", true, [](Slack& s) { Put(s.rec, s.Value(64), 0, 1); }},
        NearMiss{"ValueOffsetNot24", true, [](Slack& s) { Put(s.rec, s.nameAt + 20, 32, 2); }},
        NearMiss{"ParentZero", true, [](Slack& s) { Put(s.rec, s.Value(0), 0, 8); }},
        NearMiss{"ParentASystemFile", true, [](Slack& s) { Put(s.rec, s.Value(0), 0x0003000000000003ull, 8); }},
        NearMiss{"ParentSequenceZero", true, [](Slack& s) { Put(s.rec, s.Value(0), 64, 8); }},
        NearMiss{"ParentBeyondTheMft", true, [](Slack& s) { Put(s.rec, s.Value(0), 0x00010000000003E8ull, 8); }},
        NearMiss{"CreationTimeZero", true, [](Slack& s) { Put(s.rec, s.Value(8), 0, 8); }},
        NearMiss{"AccessTimeBefore1980", true, [](Slack& s) { Put(s.rec, s.Value(32), 119600064000000000ull - 1, 8); }},
        NearMiss{"ChangeTimeAfter2100", true, [](Slack& s) { Put(s.rec, s.Value(24), 157469184000000000ull + 1, 8); }},
        NearMiss{"NamespaceFour", true, [](Slack& s) { Put(s.rec, s.Value(65), 4, 1); }},
        NearMiss{"DirectoryFlag", true, [](Slack& s) { Put(s.rec, s.Value(56), 0x10000000, 4); }},
        NearMiss{"UnknownFileAttribute", true, [](Slack& s) { Put(s.rec, s.Value(56), 0x01000000, 4); }},
        NearMiss{"NulInTheName", true, [](Slack& s) { Put(s.rec, s.Value(66 + 6), 0, 2); }},
        NearMiss{"SlashInTheName", true, [](Slack& s) { Put(s.rec, s.Value(66 + 6), '/', 2); }},
        NearMiss{"ColonInAWin32Name", true, [](Slack& s) { Put(s.rec, s.Value(66 + 6), ':', 2); }},
        NearMiss{"LoneSurrogate", true, [](Slack& s) { Put(s.rec, s.Value(66 + 6), 0xD800, 2); }},
        NearMiss{"NotAFileNameType", false, [](Slack& s) { Put(s.rec, s.nameAt, 0x31, 4); }},
        NearMiss{"AttributeLengthOffByEight", false,
                 [](Slack& s) { Put(s.rec, s.nameAt + 4, 24 + 66 + 24 + 8, 4); }},
        NearMiss{"NonResidentFlag", false, [](Slack& s) { Put(s.rec, s.nameAt + 8, 1, 1); }},
        NearMiss{"AttributeNamed", false, [](Slack& s) { Put(s.rec, s.nameAt + 9, 1, 1); }},
        NearMiss{"ChainDamagedBeforeTheMarker", true, [](Slack& s) {
            const size_t first = std::to_integer<size_t>(s.rec[20]) | std::to_integer<size_t>(s.rec[21]) << 8;
            Put(s.rec, first + 4, 0, 4);  // the first attribute's length
        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlackName, DotNamesAndPosixCharactersFollowTheNamespace) {
    EXPECT_TRUE(Find(MakeSlack(true, u"..", 0)).empty());
    EXPECT_EQ(Find(MakeSlack(true, u"a:b", 0)).size(), 1u);  // POSIX names may hold ":"
    EXPECT_TRUE(Find(MakeSlack(true, u"a:b", 3)).empty());
    EXPECT_EQ(Find(MakeSlack(true, u"\u62a5\u544a.txt", 1)).size(), 1u);
}

// A large folder's name lived in an extension record, which ntfs-3g emptied
// when the folder was deleted: a folder's name (directory bit set) is taken
// only when a folder's is looked for, and only with the folder's own
// creation time; a file's name is never a folder's.
TEST(SlackName, FolderNamesCarryTheDirectoryBit) {
    Slack folder = MakeSlack(true, u"old folder");
    Put(folder.rec, folder.Value(56), 0x10000000, 4);
    EXPECT_TRUE(Find(folder).empty());
    const auto found = ntfs::FindSlackFileNames(folder.rec, ntfs::SlackLimits{1000, true});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(ntfs::Utf16ToUtf8(found[0].name), "old folder");
    EXPECT_TRUE(ntfs::FindSlackFileNames(MakeSlack(true).rec, ntfs::SlackLimits{1000, true}).empty());

    // The folder's base record: its times, no name of its own.
    for (const uint64_t created : {kTime, kTime + 1}) {
        RecordBuilder base;
        base.StandardInfo(created, kTime, kTime, kTime);
        const std::vector<std::byte> rec = base.Build();
        const std::vector<std::vector<std::byte>> records{rec, folder.rec};  // the name points into these
        const auto name = LeftoverName(rec, records, 1000);
        EXPECT_EQ(name.has_value(), created == kTime);
        if (name) {
            EXPECT_EQ(ntfs::Utf16ToUtf8(name->name), "old folder");
        }
    }
}

// attrlist.img: ntfs-3g dropped scattered.bin's name from extension record
// 65 and wrote the end marker over the attribute's head.
TEST(SlackName, RealFreedExtensionRecordKeepsTheName) {
    const std::string image = test::UnpackedImage("attrlist.img.gz");
    if (image.empty()) SALVORA_NEEDS("attrlist.img.gz");
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    const VolumeRecordReader reader(*prepared.volume);
    std::vector<std::byte> rec(reader.RecordSize());
    ASSERT_TRUE(reader.ReadRecord(65, rec));
    ntfs::ApplyFixups(rec);
    const auto names = ntfs::FindSlackFileNames(rec, {prepared.volume->mftRecordCount});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ntfs::Utf16ToUtf8(names[0].name), "scattered.bin");
    EXPECT_EQ(ntfs::RefRecord(names[0].parentRef), 5u);
}

}  // namespace
}  // namespace salvora
