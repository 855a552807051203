// SPDX-License-Identifier: GPL-3.0-or-later
// Windows sources: a volume opened as a drive ("X:" read through "\\.\X:")
// must give the same bytes as the image behind it, whatever the position,
// length and buffer of a read. The Wine test run (tests/windows/run.sh)
// exposes an image as a drive and names both in SALVORA_TEST_DRIVE and
// SALVORA_TEST_DRIVE_IMAGE; without them these tests skip.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/platform/platform.h"
#include "core/platform/system_reason.h"
#include "core/platform/win_text.h"
#include "core/scan/scanner.h"
#include "fixtures.h"

namespace salvora {
namespace {

struct DriveUnderTest {
    std::string drive, image;
};

std::optional<DriveUnderTest> TestDrive() {
    const char* d = std::getenv("SALVORA_TEST_DRIVE");
    const char* i = std::getenv("SALVORA_TEST_DRIVE_IMAGE");
    if (!d || !i || !*d || !*i) return std::nullopt;
    return DriveUnderTest{d, i};
}

TEST(WinDriveNames, BareDrivesNameTheVolume) {
    const struct {
        const char* path;
        const char* drive;
    } cases[] = {
        {"C:", "C:"},     {"x:", "X:"},   {"D:\\", "D:"}, {"D:/", "D:"},
        {"C:img", ""},    {"C:\\a", ""},  {"CC:", ""},    {"1:", ""},
        {"", ""},         {"\\\\.\\C:", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::win::DriveOf(c.path), c.drive) << c.path;
}

TEST(WinDriveNames, TextRoundTripsThroughUtf16) {
    const std::string name = "恢复 \xF0\x9F\x93\x81 é.img";  // BMP, astral plane and Latin-1
    EXPECT_EQ(platform::win::Narrow(platform::win::Widen(name)), name);
}

TEST(WinSource, OpenFailuresSayWhy) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    for (const std::string& path : {std::string("Q:"), std::string("Z:\\nonexistent\\disk.img"), folder}) {
        auto r = platform::OpenSourceReadOnly(path);
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error().code, ErrorCode::OpenFailed) << path;
        EXPECT_FALSE(r.error().message.empty()) << path;
    }
    EXPECT_STREQ(platform::OpenSourceReadOnly(folder).error().message.c_str(), msg::kReasonIsFolder);
}

TEST(WinSource, DriveGivesTheImageBytesForAnyRead) {
    const auto t = TestDrive();
    if (!t) GTEST_SKIP() << "no drive exposed (SALVORA_TEST_DRIVE)";
    auto drive = platform::OpenSourceReadOnly(t->drive);
    ASSERT_TRUE(drive.ok()) << drive.error().message;
    auto image = platform::OpenSourceReadOnly(t->image);
    ASSERT_TRUE(image.ok()) << image.error().message;
    auto& d = **drive;
    auto& f = **image;
    EXPECT_EQ(f.SectorSize(), 0u);  // an image file demands nothing
    // Wine answers no geometry ioctl: reads are then aligned to 4096 bytes,
    // a whole number of every sector size.
    EXPECT_EQ(d.SectorSize(), 4096u);
    ASSERT_GT(f.Size(), 4u << 20);
    const uint64_t size = f.Size();

    const struct {
        uint64_t pos;
        size_t len;
        size_t bufferShift;  // bytes the buffer starts past an aligned address
    } cases[] = {
        {0, 512, 0},                  // one whole sector
        {0, 4096, 0},                 // several
        {3, 8, 0},                    // inside the first sector: "NTFS    "
        {511, 2, 0},                  // across a sector boundary
        {4096, 4096, 1},              // aligned position and length, odd buffer
        {12345, 70000, 0},            // both ends unaligned
        {1000, (1u << 20) + 5000, 0}, // more than the bounce buffer holds
        {size - 100, 100, 0},         // the last bytes
        {size - 100, 1000, 0},        // past the end: short
        {size, 512, 0},               // at the end: nothing
    };
    for (const auto& c : cases) {
        std::vector<std::byte> want(c.len), got(c.len + c.bufferShift + 16);
        auto fr = f.ReadAt(c.pos, want);
        ASSERT_TRUE(fr.ok());
        auto out = std::span(got).subspan(c.bufferShift, c.len);
        auto dr = d.ReadAt(c.pos, out);
        ASSERT_TRUE(dr.ok()) << c.pos << "+" << c.len << ": " << dr.error().message;
        ASSERT_EQ(*dr, *fr) << c.pos << "+" << c.len;
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + *fr, out.begin())) << c.pos << "+" << c.len;
    }
}

struct Collect final : ScanSink {
    std::vector<DeletedFileInfo> files;
    void OnFiles(std::vector<DeletedFileInfo>&& b) override {
        for (auto& x : b) files.push_back(std::move(x));
    }
    void OnProgress(uint64_t, uint64_t, uint64_t) override {}
};

TEST(WinSource, DriveScansLikeItsImage) {
    const auto t = TestDrive();
    if (!t) GTEST_SKIP() << "no drive exposed (SALVORA_TEST_DRIVE)";
    Collect byDrive, byImage;
    for (auto [name, sink] : {std::pair{t->drive, &byDrive}, std::pair{t->image, &byImage}}) {
        auto prepared = PrepareVolume(name);
        ASSERT_TRUE(prepared.ok()) << name << ": " << prepared.failure.reason;
        ScanMFT(*prepared.volume, *sink);
    }
    ASSERT_FALSE(byImage.files.empty());
    ASSERT_EQ(byDrive.files.size(), byImage.files.size());
    for (size_t i = 0; i < byImage.files.size(); ++i) {
        EXPECT_EQ(byDrive.files[i].RecordNumber, byImage.files[i].RecordNumber);
        EXPECT_EQ(byDrive.files[i].FileName, byImage.files[i].FileName);
        EXPECT_EQ(byDrive.files[i].MftCluster, byImage.files[i].MftCluster);
    }
}

}  // namespace
}  // namespace salvora
#endif
