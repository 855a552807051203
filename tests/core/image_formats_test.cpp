// SPDX-License-Identifier: GPL-3.0-or-later
// Image formats: each made from the ntfs-3g fixtures by the formats' own
// tools (qemu-img, ewfacquire, split) at test time, then scanned and
// recovered through salvora-cli; the listing and every recovered byte must
// equal those of the raw image. Damaged and cut-short images of each
// format must give a clear message, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/io/image_format.h"
#include "core/platform/open_source.h"
#include "core/platform/target.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

using namespace test;

#ifndef _WIN32
// The tools that make the images run here only.

// How one format is made from a raw image `raw` into folder `dir`; the
// result is the file to open. `tool` must be on PATH.
struct FormatCase {
    const char* name;
    ImageFormat format;
    const char* tool;
    const char* make;  // shell command; {raw} and {out} are filled in
    const char* out;   // file name of the image to open
};

const FormatCase kFormats[] = {
    {"vhd_dynamic", ImageFormat::Vhd, "qemu-img", "qemu-img convert -O vpc {raw} {out}", "disk.vhd"},
    {"vhd_fixed", ImageFormat::Vhd, "qemu-img", "qemu-img convert -O vpc -o subformat=fixed {raw} {out}", "disk.vhd"},
    {"vhdx", ImageFormat::Vhdx, "qemu-img", "qemu-img convert -O vhdx {raw} {out}", "disk.vhdx"},
    {"vmdk_sparse", ImageFormat::Vmdk, "qemu-img", "qemu-img convert -O vmdk {raw} {out}", "disk.vmdk"},
    // A descriptor and its extent files: 2 GiB extents of a small disk are
    // one file, so the split case has a small disk made of several.
    {"vmdk_flat", ImageFormat::Vmdk, "qemu-img", "qemu-img convert -O vmdk -o subformat=twoGbMaxExtentFlat {raw} {out}", "disk.vmdk"},
    {"vmdk_split_sparse", ImageFormat::Vmdk, "qemu-img", "qemu-img convert -O vmdk -o subformat=twoGbMaxExtentSparse {raw} {out}", "disk.vmdk"},
    {"qcow2", ImageFormat::Qcow, "qemu-img", "qemu-img convert -O qcow2 {raw} {out}", "disk.qcow2"},
    // Compressed clusters end the file mid-cluster, which the check against
    // clusters past the file's end must let through.
    {"qcow2_compressed", ImageFormat::Qcow, "qemu-img", "qemu-img convert -c -O qcow2 {raw} {out}", "disk.qcow2"},
    // An empty overlay over a base: every byte comes from the parent.
    {"qcow2_backing", ImageFormat::Qcow, "qemu-img",
     "qemu-img convert -O qcow2 {raw} {dir}/base.qcow2 && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 {out}",
     "disk.qcow2"},
    {"vmdk_child", ImageFormat::Vmdk, "qemu-img",
     "qemu-img convert -O vmdk {raw} {dir}/base.vmdk && qemu-img create -q -f vmdk -b base.vmdk -F vmdk {out}", "disk.vmdk"},
    // Uncompressed with 1 MiB segments: a 16 MiB disk takes 17 of them.
    {"e01", ImageFormat::Ewf, "ewfacquire", "ewfacquire -u -q -c none -S 1MiB -t {dir}/disk {raw} >/dev/null", "disk.E01"},
    {"split_raw", ImageFormat::SplitRaw, "split", "split -b 3M -d -a 3 --numeric-suffixes=1 {raw} {dir}/disk.", "disk.001"},
};

void PrintTo(const FormatCase& f, std::ostream* os) { *os << f.name; }

std::string Fill(std::string s, const std::string& key, const std::string& value) {
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    return s;
}

// The image of `fixture` in format `f`, made once per build tree.
std::string MadeImage(const FormatCase& f, const std::string& fixture, const std::string& raw) {
    const fs::path dir = fs::path(SALVORA_FIXTURE_CACHE_DIR) / "formats" / (fixture + "." + f.name);
    const fs::path out = dir / f.out;
    if (fs::exists(dir / "done")) return out.string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string cmd = Fill(Fill(Fill(f.make, "{raw}", ShellQuote(raw)), "{out}", ShellQuote(out.string())), "{dir}",
                           ShellQuote(dir.string()));
    int status = -1;
    RunCommand("cd " + ShellQuote(dir.string()) + " && " + cmd, &status);
    if (status != 0 || !fs::exists(out)) return {};
    std::ofstream(dir / "done") << "made\n";
    return out.string();
}

struct Cli {
    int status = -1;
    std::string out;
};

Cli RunCli(const std::string& args) {
    Cli r;
    r.out = RunCommand(std::string(SALVORA_CLI_PATH) + " " + args + " 2>/dev/null", &r.status);
    return r;
}

// The recovered files of a folder: name and SHA-256, in name order.
std::map<std::string, std::string> Hashes(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = Sha256OfFile(e.path().string());
    return out;
}

struct Fixture {
    const char* archive;
    const char* suffix;  // the partition of a whole-disk image
};

const Fixture kFixtures[] = {{"c4096.img.gz", ""}, {"mbr_disk.img.gz", "#2"}};

class ImageFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageFormats, ScanAndRecoveredBytesEqualTheRawImage) {
    const FormatCase& f = GetParam();
    if (!ImageFormatAvailable(f.format)) GTEST_SKIP() << ImageFormatName(f.format) << " is not in this build";
    if (!HaveTool(f.tool)) SALVORA_NEEDS(f.tool);
    for (const Fixture& fx : kFixtures) {
        SCOPED_TRACE(fx.archive);
        const std::string raw = UnpackedImage(fx.archive);
        if (raw.empty()) SALVORA_NEEDS(fx.archive);
        const std::string image = MadeImage(f, fx.archive, raw);
        ASSERT_FALSE(image.empty()) << "could not make the image with " << f.tool;

        auto opened = OpenSource(image + fx.suffix);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        EXPECT_EQ(opened->format, f.format);

        const Cli want = RunCli("scan --csv --quiet " + ShellQuote(raw + fx.suffix));
        const Cli got = RunCli("scan --csv --quiet " + ShellQuote(image + fx.suffix));
        ASSERT_EQ(want.status, 0);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, want.out);

        TempDir a, b;
        EXPECT_EQ(RunCli("recover " + ShellQuote(raw + fx.suffix) + " --all --quiet --to " + ShellQuote(a.path().string())).status, 0);
        EXPECT_EQ(RunCli("recover " + ShellQuote(image + fx.suffix) + " --all --quiet --to " + ShellQuote(b.path().string())).status, 0);
        const auto wantFiles = Hashes(a.path());
        EXPECT_FALSE(wantFiles.empty());
        EXPECT_EQ(Hashes(b.path()), wantFiles);
    }
}

INSTANTIATE_TEST_SUITE_P(, ImageFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Every file an image reads counts as the image: a target there is refused.
TEST(ImageFormatTargets, EverySegmentAndParentIsRefused) {
    for (const FormatCase& f : kFormats) {
        const std::string name = f.name;
        if (name != "e01" && name != "qcow2_backing" && name != "vmdk_flat" && name != "split_raw") continue;
        SCOPED_TRACE(name);
        if (!ImageFormatAvailable(f.format)) continue;
        if (!HaveTool(f.tool)) SALVORA_NEEDS(f.tool);
        const std::string raw = UnpackedImage("c4096.img.gz");
        if (raw.empty()) SALVORA_NEEDS("c4096.img.gz");
        const std::string image = MadeImage(f, "c4096.img.gz", raw);
        ASSERT_FALSE(image.empty());
        auto opened = OpenSource(image);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        EXPECT_GE(opened->files.size(), 2u);
        for (const auto& file : opened->files) {
            SCOPED_TRACE(file);
            const std::string folder = fs::path(file).parent_path().string();
            auto r = platform::CheckTargetOffSource(folder, file, image);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().code, ErrorCode::Refused);
        }
        // Beside them, a new file is fine.
        EXPECT_TRUE(platform::CheckTargetOffSource(fs::path(image).parent_path().string(),
                                                   (fs::path(image).parent_path() / "new.bin").string(), image)
                        .ok());
    }
}

// A damaged image of each format: opening it, or reading it to the end,
// fails with a message that names its format, and never crashes.
TEST(ImageFormatsHostile, CutShortOrDamagedSaysWhichFormat) {
    const std::string raw = UnpackedImage("c4096.img.gz");
    if (raw.empty()) SALVORA_NEEDS("c4096.img.gz");
    for (const FormatCase& f : kFormats) {
        const std::string name = f.name;
        if (name == "qcow2_backing" || name == "vmdk_child" || name == "split_raw") continue;
        if (!ImageFormatAvailable(f.format) || !HaveTool(f.tool)) continue;
        const std::string image = MadeImage(f, "c4096.img.gz", raw);
        ASSERT_FALSE(image.empty());
        const auto bytes = ReadFileBytes(image);
        struct Harm {
            const char* what;
            size_t keep;        // bytes kept from the start
            size_t scribbleAt;  // where 4 KiB of 0xA5 go (SIZE_MAX: none)
        };
        const Harm harms[] = {
            {"first sector only", 512, SIZE_MAX},
            {"cut in half", bytes.size() / 2, SIZE_MAX},
            {"header scribbled", bytes.size(), 64},
            {"middle scribbled", bytes.size(), bytes.size() / 2},
        };
        for (const Harm& h : harms) {
            SCOPED_TRACE(name + ": " + h.what);
            TempDir dir;
            // Only the first file is harmed; the others stay beside it.
            for (const auto& e : fs::directory_iterator(fs::path(image).parent_path()))
                if (e.path().filename() != fs::path(image).filename() && e.path().filename() != "done")
                    fs::copy_file(e.path(), dir.path() / e.path().filename());
            std::vector<std::byte> harmed(bytes.begin(), bytes.begin() + std::min(h.keep, bytes.size()));
            if (h.scribbleAt < harmed.size())
                std::fill(harmed.begin() + h.scribbleAt, harmed.begin() + std::min(harmed.size(), h.scribbleAt + 4096),
                          std::byte{0xA5});
            const std::string path = (dir.path() / fs::path(image).filename()).string();
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(harmed.data()), harmed.size());

            auto opened = OpenDisk(path);
            if (!opened) {
                EXPECT_NE(opened.error().message.find(ImageFormatName(f.format)), std::string::npos)
                    << opened.error().message;
                continue;
            }
            std::vector<std::byte> buf(1 << 20);
            for (uint64_t pos = 0; pos < opened->disk->Size(); pos += buf.size()) {
                auto r = opened->disk->ReadAt(pos, buf);
                if (r) continue;
                EXPECT_NE(r.error().message.find(ImageFormatName(f.format)), std::string::npos) << r.error().message;
                break;
            }
            // And the command-line tool ends with an exit code, not a signal.
            const Cli c = RunCli("scan --quiet " + ShellQuote(path));
            EXPECT_TRUE(c.status == 0 || c.status == 1) << c.status;
        }
    }
}

// Where libqcow reads wrong: clusters QCOW2 version 3 marks as zeros (a
// guest's discard or write of zeros), in the image or in its base, which it
// reads from where the entry points (stale data or the header); and a read
// that starts in a cluster the base holds, which it goes on taking from the
// base for the image's own clusters after it. Each disk must read, 1 MiB at
// a time, as qemu-img itself converts it to raw.
TEST(ImageFormatsQcow, ReadsAsQemuConvertsIt) {
    if (!ImageFormatAvailable(ImageFormat::Qcow)) GTEST_SKIP();
    if (!HaveTool("qemu-io")) SALVORA_NEEDS("qemu-io");
    const std::string raw = UnpackedImage("c4096.img.gz");
    if (raw.empty()) SALVORA_NEEDS("c4096.img.gz");
    const FormatCase cases[] = {
        // Zeros over data the file still holds, and over clusters given up.
        {"qcow2_zero", ImageFormat::Qcow, "qemu-io",
         "qemu-img convert -O qcow2 {raw} {out} && qemu-io -c 'write -z 0 1M' -c 'write -z -u 2M 1M' {out} >/dev/null",
         "disk.qcow2"},
        {"qcow2_zero_over_base", ImageFormat::Qcow, "qemu-io",
         "qemu-img convert -O qcow2 {raw} {dir}/base.qcow2 && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 {out}"
         " && qemu-io -c 'write -z 0 1M' -c 'write -z -u 2M 1M' {out} >/dev/null",
         "disk.qcow2"},
        // An overlay with data of its own after clusters of its base, one
        // of them written in part (the rest copied from the base).
        {"qcow2_overlay_data", ImageFormat::Qcow, "qemu-io",
         "qemu-img convert -O qcow2 {raw} {dir}/base.qcow2 && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 {out}"
         " && qemu-io -c 'write -P 0x5a 64k 64k' -c 'write -P 0xa5 1028k 8k' {out} >/dev/null",
         "disk.qcow2"},
        // In the base, under an overlay that maps part of them again.
        {"qcow2_zero_in_base", ImageFormat::Qcow, "qemu-io",
         "qemu-img convert -O qcow2 {raw} {dir}/base.qcow2 && qemu-io -c 'write -z 0 1M' {dir}/base.qcow2 >/dev/null"
         " && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 {out} && qemu-io -c 'write -P 0x5a 64k 64k' {out} >/dev/null",
         "disk.qcow2"},
    };
    for (const FormatCase& f : cases) {
        SCOPED_TRACE(f.name);
        const std::string image = MadeImage(f, "c4096.img.gz", raw);
        ASSERT_FALSE(image.empty());
        const std::string want = image + ".raw";
        int status = -1;
        RunCommand("qemu-img convert -O raw " + ShellQuote(image) + " " + ShellQuote(want), &status);
        ASSERT_EQ(status, 0);
        const auto wantBytes = ReadFileBytes(want);
        auto opened = OpenImageFile(image, ImageFormat::Qcow);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        ASSERT_EQ(opened->disk->Size(), wantBytes.size());
        std::vector<std::byte> got(wantBytes.size());
        for (uint64_t pos = 0; pos < got.size(); pos += 1 << 20) {
            auto r = opened->disk->ReadAt(pos, std::span(got).subspan(pos, std::min<size_t>(1 << 20, got.size() - pos)));
            ASSERT_TRUE(r.ok()) << r.error().message;
        }
        const auto differ = std::mismatch(got.begin(), got.end(), wantBytes.begin());
        EXPECT_EQ(differ.first, got.end()) << "first difference at byte " << (differ.first - got.begin());
    }
}

// libewf opens a set whose last segment is gone, and would read the chunks
// it held as zeros: such a set must not open.
TEST(ImageFormatsHostile, E01WithoutItsLastSegmentDoesNotOpen) {
    const FormatCase& f = *std::find_if(std::begin(kFormats), std::end(kFormats),
                                        [](const FormatCase& c) { return std::string(c.name) == "e01"; });
    if (!ImageFormatAvailable(f.format)) GTEST_SKIP();
    if (!HaveTool(f.tool)) SALVORA_NEEDS(f.tool);
    const std::string raw = UnpackedImage("c4096.img.gz");
    if (raw.empty()) SALVORA_NEEDS("c4096.img.gz");
    const std::string image = MadeImage(f, "c4096.img.gz", raw);
    ASSERT_FALSE(image.empty());
    auto whole = OpenDisk(image);
    ASSERT_TRUE(whole.ok());
    ASSERT_GE(whole->files.size(), 3u);
    for (const size_t missing : {whole->files.size() - 1, size_t{1}}) {
        TempDir dir;
        for (size_t i = 0; i < whole->files.size(); ++i)
            if (i != missing) fs::copy_file(whole->files[i], dir.path() / fs::path(whole->files[i]).filename());
        auto opened = OpenDisk(dir.File("disk.E01"));
        ASSERT_FALSE(opened.ok()) << "segment " << missing << " missing";
        EXPECT_NE(opened.error().message.find(ImageFormatName(ImageFormat::Ewf)), std::string::npos);
    }
}

#endif  // _WIN32

// libqcow overruns a heap buffer reading a data cluster that runs past the
// file's end (the fuzzer's input: its level-2 table points at the 343 bytes
// the file ends with, and beyond): such an image is refused before libqcow
// reads it. The kept input is replayed by FuzzReplay.image_qcow_fuzz too,
// where only a sanitizer build would see the overrun.
// Inputs on which libqcow overruns a heap buffer: a data cluster past the
// file's end, and a level-1 entry of 1 (a table read from the header's bytes).
TEST(ImageFormatsHostile, QcowTablesLibqcowMisreadsAreRefused) {
    if (!ImageFormatAvailable(ImageFormat::Qcow)) GTEST_SKIP();
    for (const char* name : {"image_qcow-data-cluster-past-end", "image_qcow-level1-entry-not-aligned"}) {
        SCOPED_TRACE(name);
        auto opened = OpenSource(std::string(SALVORA_TEST_DATA_DIR) + "/crashers/" + name);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code, ErrorCode::OpenFailed);
        EXPECT_NE(opened.error().message.find(std::string(ImageFormatName(ImageFormat::Qcow)) + msg::kImageUnsafe),
                  std::string::npos)
            << opened.error().message;
    }
}

// A build without a format's library says so when such an image is chosen;
// one with it reads the signature as that format and finds the rest broken.
TEST(ImageFormatsHostile, SignatureAloneIsToldAndRefusedClearly) {
    const struct {
        ImageFormat format;
        std::string head;
        const char* library;
    } cases[] = {
        {ImageFormat::Ewf, std::string("EVF\x09\x0D\x0A\xFF\x00", 8), "libewf"},
        {ImageFormat::Vhdx, "vhdxfile", "libvhdi"},
        {ImageFormat::Vhd, "conectix", "libvhdi"},
        {ImageFormat::Vmdk, "KDMV", "libvmdk"},
        {ImageFormat::Vmdk, "# Disk DescriptorFile\nversion=1\n", "libvmdk"},
        {ImageFormat::Qcow, "QFI\xFB", "libqcow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        TempDir dir;
        std::string bytes = c.head;
        bytes.resize(4096, '\0');
        const std::string path = dir.File("image.bin");
        WriteWholeFile(path, bytes);
        std::vector<std::byte> head(bytes.size());
        std::memcpy(head.data(), bytes.data(), bytes.size());
        EXPECT_EQ(DetectImageFormat(head, {}), c.format);
        auto opened = OpenSource(path);
        ASSERT_FALSE(opened.ok());
        if (ImageFormatAvailable(c.format)) {
            EXPECT_EQ(opened.error().code, ErrorCode::OpenFailed);
            EXPECT_NE(opened.error().message.find(ImageFormatName(c.format)), std::string::npos);
        } else {
            EXPECT_EQ(opened.error().code, ErrorCode::Unsupported);
            EXPECT_NE(opened.error().message.find(c.library), std::string::npos) << opened.error().message;
        }
    }
}

TEST(SplitRaw, SegmentNames) {
    static std::set<std::string> present;
    present = {"d.001", "d.002", "d.003", "d.005", "x.000", "x.001", "one.001", "n.0001", "n.0002"};
    auto exists = [](const std::string& p) { return present.count(p) > 0; };
    const struct {
        const char* path;
        std::vector<std::string> want;
    } cases[] = {
        {"d.001", {"d.001", "d.002", "d.003"}},  // stops at the first gap
        {"x.000", {"x.000", "x.001"}},
        {"n.0001", {"n.0001", "n.0002"}},
        {"one.001", {}},  // a single segment is a plain raw image
        {"d.002", {}},    // not the first
        {"d.img", {}},
        {"d.01", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitRawSegments(c.path, exists), c.want) << c.path;
}

}  // namespace
}  // namespace salvora
