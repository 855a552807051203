// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery targets on Windows: never the scanned image or drive, never a
// device name, and the file times given back.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/platform/target.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace salvora {
namespace {

using platform::CheckTargetOffSource;
namespace fs = std::filesystem;

TEST(WinTargetCheck, ScannedImageItselfIsRefusedOtherPlacesAreNot) {
    const std::string image = test::UnpackedImage("c4096.img.gz");
    ASSERT_FALSE(image.empty());
    const std::string folder = fs::path(image).parent_path().string();
    test::TempDir out;
    for (const std::string& source : {image, image + "#1"}) {
        // With the image's own folder and the image itself as the file, the target is refused,
        // whether the source is the plain image path or the same path with "#1" added.
        EXPECT_EQ(CheckTargetOffSource(folder, image, source).error().code, ErrorCode::Refused) << source;
        // Only the location decides: a file named like the image but inside the temporary folder
        // passes.
        EXPECT_TRUE(CheckTargetOffSource(out.path().string(), out.File("c4096.img"), source).ok()) << source;
        // Beside the image on the same volume is not on the scanned volume.
        EXPECT_TRUE(CheckTargetOffSource(folder, folder + "\\other.bin", source).ok()) << source;
    }
    // A target folder that does not exist gives NotFound, even with an empty file name.
    EXPECT_EQ(CheckTargetOffSource(out.File("missing"), "", image).error().code, ErrorCode::NotFound);
}

TEST(WinTargetCheck, FolderOnTheScannedDriveIsRefused) {
    const char* drive = std::getenv("SALVORA_TEST_DRIVE");
    // Needs a real drive, so the test only runs when SALVORA_TEST_DRIVE names one.
    if (!drive || !*drive) GTEST_SKIP() << "no drive exposed (SALVORA_TEST_DRIVE)";
    const std::string root = std::string(drive) + "\\";
    test::TempDir out;
    // The drive is tried both as given and in its "\\.\" device form; both must be recognised as
    // the scanned drive.
    for (const std::string& source : {std::string(drive), "\\\\.\\" + std::string(drive)}) {
        EXPECT_EQ(CheckTargetOffSource(root, "", source).error().code, ErrorCode::Refused) << source;
        // The file's own folder decides, whatever folder a caller names.
        EXPECT_EQ(CheckTargetOffSource(out.path().string(), root + "a.txt", source).error().code, ErrorCode::Refused)
            << source;
        // This passes only while the temporary folder lies off the exposed drive, which the test
        // assumes.
        EXPECT_TRUE(CheckTargetOffSource(out.path().string(), out.File("a.txt"), source).ok()) << source;
    }
}

TEST(WinTargetFile, NeverReplacesAndNeverFillsADevice) {
    test::TempDir out;
    test::WriteWholeFile(out.File("taken.txt"), "keep");
    using Mode = platform::TargetFile::Mode;
    // CreateNew never overwrites: the existing file gives Exists and keeps its 4 bytes, checked at
    // the end.
    EXPECT_EQ(platform::TargetFile::Create(out.File("taken.txt"), Mode::CreateNew).error().code, ErrorCode::Exists);
    // "CON" is a device name, so even Replace mode must not open it.
    EXPECT_EQ(platform::TargetFile::Create("CON", Mode::Replace).error().code, ErrorCode::OpenFailed);
    EXPECT_EQ(platform::TargetFile::Create(out.path().string(), Mode::Replace).error().code, ErrorCode::OpenFailed);

    // Data, a hole, and a trailing hole fixed by the length at close.
    auto f = platform::TargetFile::Create(out.File("new.bin"), Mode::CreateNew);
    ASSERT_TRUE(f.ok()) << f.error().message;
    const std::byte ab[] = {std::byte{'a'}, std::byte{'b'}};
    ASSERT_TRUE(f->Write(ab).ok());
    ASSERT_TRUE(f->Skip(5000).ok());
    ASSERT_TRUE(f->Write(ab).ok());
    ASSERT_TRUE(f->Skip(100).ok());
    ASSERT_TRUE(f->Close().ok());
    const auto bytes = test::ReadFileBytes(out.File("new.bin"));
    // 2 + 5000 + 2 + 100 = 5104: index 5002 is the second "a", 4000 falls in the hole, and 5103
    // exists only because Close sets the length over the trailing hole.
    ASSERT_EQ(bytes.size(), 5104u);
    EXPECT_EQ(bytes[0], std::byte{'a'});
    EXPECT_EQ(bytes[5002], std::byte{'a'});
    EXPECT_EQ(bytes[4000], std::byte{0});
    EXPECT_EQ(bytes[5103], std::byte{0});
    EXPECT_EQ(test::ReadFileBytes(out.File("taken.txt")).size(), 4u);
}

TEST(WinFileTimes, ModificationAndAccessComeBack) {
    test::TempDir out;
    const std::string path = out.File("恢复.txt");
    test::WriteWholeFile(path, "x");
    // The 100 ns digits show that times are kept exactly, not rounded to seconds.
    const uint64_t modified = 133000000001234567;  // 2022, with 100 ns digits
    const uint64_t accessed = 133100000007654321;
    ASSERT_TRUE(platform::SetFileTimes(path, 0, modified, accessed).ok());
    // Converting through u8string keeps the Chinese name; a narrow string would go through the
    // ANSI code page.
    const std::wstring wide = fs::path(std::u8string(path.begin(), path.end())).wstring();
    HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME a{}, m{};
    // GetFileTime takes creation, access and write times in that order, so a is access and m is
    // modification.
    ASSERT_TRUE(::GetFileTime(h, nullptr, &a, &m));
    ::CloseHandle(h);
    const auto value = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    EXPECT_EQ(value(m), modified);
    EXPECT_EQ(value(a), accessed);
    // A file that does not exist must report failure.
    EXPECT_FALSE(platform::SetFileTimes(out.File("missing.txt"), 0, modified, accessed).ok());
}

}  // namespace
}  // namespace salvora
#endif
