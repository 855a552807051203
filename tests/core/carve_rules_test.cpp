// SPDX-License-Identifier: GPL-3.0-or-later
// End rules of the deep scan, over real files made by the tools that make
// them (tests/data/carve/make_carve_fixture.sh): whole, cut short, with a
// piece of another file in their middle, and junk that only starts like them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/carve/formats.h"
#include "fixtures.h"

namespace salvora::carve {
namespace {

std::vector<std::byte> Sample(const std::string& name) {
    const std::string path = test::UnpackedImage("carve/carve_samples.tar.gz", name);
    std::ifstream f(path, std::ios::binary);
    std::vector<char> raw{std::istreambuf_iterator<char>(f), {}};
    std::vector<std::byte> out(raw.size());
    if (!raw.empty()) std::memcpy(out.data(), raw.data(), raw.size());
    return out;
}

std::vector<std::byte> Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::byte> v(n);
    for (auto& b : v) b = std::byte(rng() & 0xFF);
    return v;
}

CarveMatch Carve(const std::vector<std::byte>& bytes) {
    CarveInput in{ByteSpan(bytes)};
    return CarveAt(in);
}

struct SampleCase {
    const char* file;
    const char* ext;
    // A block of other bytes in the middle breaks the structure where the
    // format has the means to tell (checksums, chained headers, syntax).
    bool tellsFragments;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class CarveSample : public ::testing::TestWithParam<SampleCase> {};

const SampleCase kSamples[] = {
    {"photo.jpg", "jpg", true},       {"progressive.jpg", "jpg", true}, {"exif_thumb.jpg", "jpg", true},
    {"image.png", "png", true},       {"anim.gif", "gif", true},        {"image.bmp", "bmp", false},
    {"image.tif", "tif", false},      {"bigendian.tif", "tif", false},  {"image.webp", "webp", false},
    {"doc.pdf", "pdf", false},        {"letter.rtf", "rtf", true},      {"report.doc", "doc", false},
    {"sheet.xls", "xls", false},      {"mail.msg", "msg", false},       {"report.docx", "docx", false},
    {"book.xlsx", "xlsx", false},     {"slides.pptx", "pptx", false},   {"text.odt", "odt", false},
    {"sheet.ods", "ods", false},      {"book.epub", "epub", false},     {"app.jar", "jar", false},
    {"app.apk", "apk", false},        {"plain.zip", "zip", true},       {"stream.zip", "zip", true},
    {"archive.7z", "7z", false},       {"text.gz", "gz", true},          {"tone.wav", "wav", false},
    {"tagged.mp3", "mp3", false},     {"plain.mp3", "mp3", false},      {"tone.flac", "flac", true},
    {"tone.ogg", "ogg", true},        {"clip.mp4", "mp4", false},       {"clip.mov", "mov", false},
    {"tone.m4a", "m4a", false},       {"clip.avi", "avi", false},       {"clip.mkv", "mkv", false},
    {"clip.webm", "webm", false},     {"data.sqlite", "sqlite", false}, {"hello.exe", "exe", false},
    {"twice.dll", "dll", false},      {"notes.txt", "txt", true},       {"utf16.txt", "txt", false},
};

// Whole, followed by a cluster's slack of zeros: the exact size and type.
TEST_P(CarveSample, WholeFileEndsAtItsOwnEnd) {
    const auto file = Sample(GetParam().file);
    if (file.empty()) SALVORA_NEEDS("carve_samples.tar.gz");
    auto bytes = file;
    bytes.resize(file.size() + 4096);
    const CarveMatch m = Carve(bytes);
    ASSERT_GE(m.format, 0);
    EXPECT_EQ(m.end.kind, EndKind::Complete);
    EXPECT_EQ(m.end.size, file.size());
    EXPECT_EQ(m.Ext(), GetParam().ext);
}

// Cut short where the free space ends: never complete, never past the cut.
TEST_P(CarveSample, CutShortIsPartialWithinWhatIsThere) {
    const auto file = Sample(GetParam().file);
    if (file.empty()) SALVORA_NEEDS("carve_samples.tar.gz");
    const std::vector<std::byte> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 2 / 3));
    const CarveMatch m = Carve(cut);
    if (m.format < 0) return;  // too little of it left to be told from junk
    EXPECT_EQ(m.end.kind, EndKind::Partial);
    EXPECT_LE(m.end.size, cut.size());
}

// A cluster of another file in the middle, as where a fragmented file's
// next piece is not the next cluster.
TEST_P(CarveSample, ForeignClusterInTheMiddle) {
    const auto file = Sample(GetParam().file);
    if (file.empty()) SALVORA_NEEDS("carve_samples.tar.gz");
    if (!GetParam().tellsFragments || file.size() < 3 * 1024) GTEST_SKIP() << "the format cannot tell";
    auto bytes = file;
    const size_t at = file.size() * 2 / 3, n = std::min<size_t>(1024, file.size() / 4);
    const auto foreign = Random(n, 7);
    std::copy(foreign.begin(), foreign.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    bytes.resize(bytes.size() + 4096);
    const CarveMatch m = Carve(bytes);
    if (m.format < 0) return;
    EXPECT_NE(m.end.kind, EndKind::Complete) << "size " << m.end.size;
    EXPECT_LE(m.end.size, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Samples, CarveSample, ::testing::ValuesIn(kSamples),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

std::vector<std::byte> Bytes(std::string_view s) {
    std::vector<std::byte> v(s.size());
    std::memcpy(v.data(), s.data(), s.size());
    return v;
}

// Nothing checks an MP3 frame's own bytes: a chain whose last frame runs
// into another file (a cluster written after the MP3 was deleted) is
// partial, so that the sweep looks at that cluster again; before, such an
// MP3 claimed the next file as its own. With the rest of its last sector
// zero it ends whole (WholeFileEndsAtItsOwnEnd).
TEST(CarveMp3, FramesRunningIntoAnotherFileArePartial) {
    const auto epub = Sample("book.epub");
    for (const char* name : {"tagged.mp3", "plain.mp3"}) {
        SCOPED_TRACE(name);
        const auto mp3 = Sample(name);
        if (mp3.empty() || epub.empty()) SALVORA_NEEDS("carve_samples.tar.gz");
        ASSERT_GT(mp3.size(), 8192u);
        std::vector<std::byte> bytes(mp3.begin(), mp3.begin() + 4096);
        bytes.insert(bytes.end(), epub.begin(), epub.end());
        bytes.resize(bytes.size() + 4096);
        const CarveMatch m = Carve(bytes);
        ASSERT_GE(m.format, 0);
        EXPECT_EQ(m.Ext(), "mp3");
        EXPECT_EQ(m.end.kind, EndKind::Partial);
        EXPECT_LT(m.end.size, 4096u + 2048u);  // within the frame that crossed into the epub
    }
    // An APEv2 tag (header and footer, no item) after the frames is the file's.
    auto ape = Sample("plain.mp3");
    const size_t frames = ape.size();
    for (int i = 0; i < 2; ++i) {
        const uint8_t part[32] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0, 32, 0, 0, 0};
        for (uint8_t b : part) ape.push_back(std::byte(b));
    }
    ape.resize(ape.size() + 4096);
    const CarveMatch m = Carve(ape);
    EXPECT_EQ(m.end.kind, EndKind::Complete);
    EXPECT_EQ(m.end.size, frames + 64);
}

// Junk that merely starts like a format is no find.
TEST(CarveJunk, SignaturesWithoutTheirStructureAreRejected) {
    const struct {
        const char* name;
        std::string head;
    } cases[] = {
        // SOI, a comment, then the end: no frame header, no scan.
        {"jpeg without a frame", std::string("\xFF\xD8\xFF\xFE\x00\x04hi\xFF\xD9", 10)},
        {"png with a bad first CRC", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + std::string(17, '\x01')},
        {"gif with no image", std::string("GIF89a\x01\0\x01\0\0\0\0\x3B", 14)},
        // A local header, then bytes where the central directory should be.
        {"zip whose directory does not parse",
         std::string("PK\x03\x04\x14\0\0\0\0\0\0\0\0\0\x83\x16\xDC\x8C\x01\0\0\0\x01\0\0\0\x01\0\0\0ax", 32) +
             std::string("PK\x01\x02", 4) + std::string(40, '\x01') + std::string("PK\x05\x06", 4) +
             std::string(18, '\x07')},
        {"7z with a bad start header CRC", std::string("7z\xBC\xAF\x27\x1C\0\x04", 8) + std::string(24, '\x05')},
        {"pe without a PE header", std::string("MZ", 2) + std::string(58, '\0') + std::string("\x40\0\0\0", 4) +
                                       std::string(64, 'x')},
        {"too short for text", std::string("just a few words")},
    };
    for (const auto& c : cases) {
        auto bytes = Bytes(c.head);
        bytes.resize(bytes.size() + 8192);
        EXPECT_LT(Carve(bytes).format, 0) << c.name;
    }
}

// A byte order mark turns up by chance at the start of about one cluster in
// 30000 of random data (compressed or encrypted files): what follows it is
// no text, though most of its 16-bit units are characters.
TEST(CarveJunk, RandomBytesAfterAByteOrderMarkAreNoText) {
    int texts = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        auto bytes = Random(16384, seed);
        bytes[0] = std::byte(seed % 2 ? 0xFF : 0xFE);
        bytes[1] = std::byte(seed % 2 ? 0xFE : 0xFF);
        if (Carve(bytes).Ext() == "txt") ++texts;
    }
    EXPECT_EQ(texts, 0);
}

// RAR and PST have no free tool to make them: their block chains built here.
TEST(CarveHandBuilt, RarBlocksUpToTheEndBlock) {
    // RAR 4: marker, archive header (type 73, 13 bytes), end block (7B).
    auto block = [](uint8_t type, std::string body) {
        std::string h;
        h += static_cast<char>(type);
        h += std::string("\0\0", 2);
        const uint16_t size = static_cast<uint16_t>(7 + body.size());
        h += static_cast<char>(size & 0xFF);
        h += static_cast<char>(size >> 8);
        h += body;
        const auto bytes = Bytes(h);
        uint32_t crc = 0xFFFFFFFF;
        for (std::byte b : bytes) {
            crc ^= std::to_integer<uint8_t>(b);
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        crc = ~crc;
        return std::string{static_cast<char>(crc & 0xFF), static_cast<char>((crc >> 8) & 0xFF)} + h;
    };
    const std::string rar = std::string("Rar!\x1A\x07\x00", 7) + block(0x73, std::string(6, '\0')) + block(0x7B, "");
    auto bytes = Bytes(rar);
    bytes.resize(bytes.size() + 100);
    CarveMatch m = Carve(bytes);
    ASSERT_GE(m.format, 0);
    EXPECT_EQ(m.Ext(), "rar");
    EXPECT_EQ(m.end.kind, EndKind::Complete);
    EXPECT_EQ(m.end.size, rar.size());
    // A damaged header CRC in the second block: the chain breaks there.
    bytes[7 + 13] ^= std::byte{1};
    m = Carve(bytes);
    ASSERT_GE(m.format, 0);
    EXPECT_EQ(m.end.kind, EndKind::Partial);
    EXPECT_EQ(m.end.size, 7u + 13);
}

TEST(CarveHandBuilt, PstSizeFromItsHeader) {
    for (const uint16_t version : {15, 23}) {
        std::vector<std::byte> pst(0x4000);
        std::memcpy(pst.data(), "!BDN\0\0\0\0SM", 10);
        pst[10] = std::byte(version);
        const size_t at = version == 15 ? 0xA8 : 0xB8;
        pst[at] = std::byte{0x00};
        pst[at + 1] = std::byte{0x30};  // 0x3000 bytes
        const CarveMatch m = Carve(pst);
        ASSERT_GE(m.format, 0) << version;
        EXPECT_EQ(m.Ext(), "pst");
        EXPECT_EQ(m.end.size, 0x3000u);
    }
}

// A size field larger than the free space makes a partial find, cut at the
// free space's end: no find is larger than the space it came from.
TEST(CarveLimit, NoFindReachesPastTheFreeSpace) {
    auto bmp = Sample("image.bmp");
    if (bmp.empty()) SALVORA_NEEDS("carve_samples.tar.gz");
    std::vector<std::byte> cut(bmp.begin(), bmp.begin() + 5000);
    const CarveMatch m = Carve(cut);
    ASSERT_GE(m.format, 0);
    EXPECT_EQ(m.end.kind, EndKind::Partial);
    EXPECT_EQ(m.end.size, 5000u);
}

// A Zip64 size is any 64-bit number; one that would wrap past zero when
// added to the entry's start still runs past the free space.
TEST(CarveLimit, Zip64SizeNearTwoToTheSixtyFour) {
    std::string zip("PK\x03\x04\x2D\0\0\0\x08\0\0\0\0\0\x01\x02\x03\x04", 18);
    zip += std::string(8, '\xFF');                                    // sizes: see the Zip64 field
    zip += std::string("\x01\0\x14\0", 4) + "a";                    // name length 1, extra length 20
    zip += std::string("\x01\0\x10\0", 4) + std::string(8, '\0');  // Zip64: uncompressed size 0,
    zip += std::string("\xF6\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);          // compressed 2^64 - 10
    auto bytes = Bytes(zip);
    bytes.resize(4096, std::byte{0x5A});
    const CarveMatch m = Carve(bytes);
    ASSERT_GE(m.format, 0);
    EXPECT_EQ(m.Ext(), "zip");
    EXPECT_EQ(m.end.kind, EndKind::Partial);
    EXPECT_EQ(m.end.size, bytes.size());
}

TEST(CarveTypes, GroupsAndExtensionsSelectFinds) {
    CarveMatch docx;
    docx.format = 6;  // zip
    docx.end = Complete(10, "docx");
    ASSERT_EQ(CarveFormats()[6].ext, "zip");
    EXPECT_TRUE(CarveTypeMatches(docx, "docx"));
    EXPECT_TRUE(CarveTypeMatches(docx, "document"));
    EXPECT_FALSE(CarveTypeMatches(docx, "archive"));
    EXPECT_FALSE(CarveTypeMatches(docx, "zip"));
    EXPECT_TRUE(IsCarveTypeName("image"));
    EXPECT_TRUE(IsCarveTypeName("cr2"));
    EXPECT_FALSE(IsCarveTypeName("nothing"));
}

}  // namespace
}  // namespace salvora::carve
