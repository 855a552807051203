// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filetype/identify.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text/ansi_text.h"
#include "temp_dir.h"

namespace salvora {
namespace {

using namespace std::string_literals;
using test::TempDir;

// Converts each char through unsigned char, so bytes above 0x7F such as "\xFF" keep their value.
// Callers pass ""s literals so that embedded NULs reach the vector and are not cut off at the
// first one.
std::vector<std::byte> Bytes(std::string_view s) {
    std::vector<std::byte> v(s.size());
    for (size_t i = 0; i < s.size(); ++i) v[i] = std::byte(static_cast<unsigned char>(s[i]));
    return v;
}

// SALVORA_TEST_DATA_DIR is a macro the build must define. Every fixture of this file lives in its
// filetype subfolder.
std::string FixturePath(const std::string& name) {
    return std::string(SALVORA_TEST_DATA_DIR) + "/filetype/" + name;
}

// Loads the table once and spot-checks its first, thirteenth and last lines against the exact
// text, trailing spaces included.
TEST(SignatureTable, IsTheStoredResource) {
    // The Windows resource held 1,576 bytes of GBK text, the three NULs included.
    EXPECT_EQ(AnsiLength(SignatureTableText()), 1576u);
    const SignatureLines lines = LoadSignatureTable();
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(lines[0], "avi 41564920 Microsoft Audio Video Interleave电影格式 ");
    EXPECT_EQ(lines[12], "html 3C68746D6C3E HTML超文本文档 ");
    // The ""s literal makes the three NULs part of the expected string. A plain literal would
    // compare only up to the first NUL and never equal the stored line.
    EXPECT_EQ(lines[43], "zip 504B0304 zip压缩文件\0\0\0"s);
    // Splitting the NUL-padded last line gives a Description that ends at its last visible
    // character, with no NULs.
    const SignatureLine last = SplitSignatureLine(lines[43]);
    EXPECT_EQ(last.Extensions, "zip");
    EXPECT_EQ(last.Signature, "504B0304");
    EXPECT_EQ(last.Description, "zip压缩文件");
    // Every signature is 2 to 14 bytes of upper-case hex, none the start of another.
    for (const auto& a : lines) {
        const auto sig = SplitSignatureLine(a).Signature;
        // Four to 28 hex digits is 2 to 14 bytes. An even count means every byte is written as two
        // digits.
        EXPECT_TRUE(sig.size() % 2 == 0 && sig.size() >= 4 && sig.size() <= 28) << a;
        EXPECT_EQ(sig.find_first_not_of("0123456789ABCDEF"), std::string_view::npos) << a;
        for (const auto& b : lines) {
            // The address test skips only a line compared with itself. Two different lines with
            // equal signatures would fail, since starts_with holds for equal strings. As no
            // signature is a prefix of another, a header can match at most one line.
            if (&a != &b) {
                EXPECT_FALSE(SplitSignatureLine(b).Signature.starts_with(sig)) << a << " / " << b;
            }
        }
    }
}

// The first two space-separated fields become Extensions and Signature, and everything after is
// the Description, inner spaces kept. Missing fields come back empty rather than failing.
TEST(SignatureTable, SplitKeepsSpacesOfTheDescription) {
    const SignatureLine p = SplitSignatureLine("gho FEEF0104 Norton 克隆磁盘映像");
    EXPECT_EQ(p.Description, "Norton 克隆磁盘映像");
    const SignatureLine shortLine = SplitSignatureLine("abc 1234");
    EXPECT_EQ(shortLine.Signature, "1234");
    EXPECT_EQ(shortLine.Description, "");
    EXPECT_EQ(SplitSignatureLine("abc").Signature, "");
}

// Each byte is two upper-case hex digits with single spaces inside a group of eight and three
// spaces between groups. Only the first 16 bytes are written, and an empty span gives "".
TEST(HeaderToHex, GroupsOfEight) {
    // The input is 17 bytes, one more than is ever written, so the last byte 0x99 never appears in
    // the output.
    const auto b = Bytes("\x00\x01\x0A\x0F\x10\x7F\x80\xFF\x42\x4D\x00\x00\x00\x00\x00\x00\x99"s);
    const std::span<const std::byte> all(b);
    EXPECT_EQ(HeaderToHex(all.first(0)), "");
    EXPECT_EQ(HeaderToHex(all.first(1)), "00");
    EXPECT_EQ(HeaderToHex(all.first(8)), "00 01 0A 0F 10 7F 80 FF");
    EXPECT_EQ(HeaderToHex(all.first(9)), "00 01 0A 0F 10 7F 80 FF   42");
    EXPECT_EQ(HeaderToHex(all.first(16)), "00 01 0A 0F 10 7F 80 FF   42 4D 00 00 00 00 00 00");
    EXPECT_EQ(HeaderToHex(all), HeaderToHex(all.first(16)));  // only 16 are written
}

// A source of given bytes whose reads at or after `failFrom` fail.
class FailingSource final : public ByteSource {
public:
    // A failFrom of 0 makes every read fail; a failFrom past the data makes none fail.
    FailingSource(std::vector<std::byte> data, uint64_t failFrom) : m_data(std::move(data)), m_failFrom(failFrom) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        // Only the starting position is checked, so a read that starts below failFrom and runs
        // past it still succeeds.
        if (pos >= m_failFrom) return Error::Make(ErrorCode::ReadFailed, "bad sector", pos);
        // In-range reads behave as an in-memory source over the same bytes would.
        return MemorySource(m_data).ReadAt(pos, out);
    }
    // The full length is reported even when part of it cannot be read, so the identifier sees a
    // file larger than what it can read.
    uint64_t Size() const override { return m_data.size(); }

private:
    std::vector<std::byte> m_data;
    uint64_t m_failFrom;
};

// Builds a zero-filled file with "MZ" at offset 0 and lfanew stored little-endian at 0x3C, which
// is why length must be at least 64. For example, lfanew 56 writes 38 00 00 00 at 0x3C to 0x3F.
std::string MzFile(size_t length, int32_t lfanew, bool peAtLfanew) {
    std::string f(length, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    // The cast to uint32_t stores a negative lfanew in two's complement, so -1 becomes FF FF FF
    // FF. The shifts take the low byte first.
    for (int i = 0; i < 4; ++i) f[0x3C + i] = static_cast<char>((static_cast<uint32_t>(lfanew) >> (8 * i)) & 0xFF);
    // The ""s literal makes replace write four characters in place of four. With a plain literal
    // only "PE" would be inserted and the string would shrink by two bytes. Callers keep lfanew +
    // 4 within length.
    if (peAtLfanew) f.replace(static_cast<size_t>(lfanew), 4, "PE\0\0"s);
    return f;
}

// Writes "TAG" at size - 128, so size must be at least 128. A 129-byte file gets the tag at offset
// 1.
std::string WithTag(std::string f) {
    f.replace(f.size() - 128, 3, "TAG");
    return f;
}

// name becomes the test's suffix, bytes is the whole file content, and format and description are
// the expected results.
struct SourceCase {
    const char* name;
    std::string bytes;
    const char* format;
    const char* description;
};

class IdentifyBytes : public ::testing::TestWithParam<SourceCase> {};

// IdentifySource returns true even when nothing matches; only a failed read makes it false.
TEST_P(IdentifyBytes, Finds) {
    MemorySource source(Bytes(GetParam().bytes));
    FormatResult r;
    ASSERT_TRUE(IdentifySource(source, LoadSignatureTable(), r));
    EXPECT_EQ(r.RealFormat, GetParam().format);
    EXPECT_EQ(r.Description, GetParam().description);
    // The expected header is built from all the bytes, and HeaderToHex itself keeps only the first
    // 16.
    std::vector<std::byte> b = Bytes(GetParam().bytes);
    EXPECT_EQ(r.HeaderHex, HeaderToHex(b));
}

// An unknown result is the format "txt/未知格式" with an empty description, and for empty input the
// header is also empty. LfanewLargest points far past a 100-byte file and is a non-match, not a
// failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifyBytes,
    ::testing::Values(
        SourceCase{"Empty", "", "txt/未知格式", ""},
        SourceCase{"BmpInTwoBytes", "BM", "bmp", "Windows或OS/2位图文件"},
        // Every signature starting 00 00 01 is longer than three bytes.
        SourceCase{"ShorterThanEverySignature", "\x00\x00\x01"s, "txt/未知格式", ""},
        SourceCase{"Office", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s, "doc,xls,ppt", "Microsoft Office文档"},
        // Matching is on the hex text: a lower-case table would never match.
        SourceCase{"SecondMpgLine", "\x00\x00\x01\xBA\x44"s, "mpg", "mpg视频"},
        // The executable rule wants more than 64 bytes.
        SourceCase{"MzOf64Bytes", MzFile(64, 56, true), "txt/未知格式", ""},
        SourceCase{"MzOf65Bytes", MzFile(65, 56, true), "exe,dll,sys,ocx", "Windows可执行文件"},
        // "PE\0\0" must be whole inside the file: one byte short is no match.
        SourceCase{"PeAtTheEnd", MzFile(100, 96, true), "exe,dll,sys,ocx", "Windows可执行文件"},
        SourceCase{"PeCutShort", MzFile(100, 96, true).substr(0, 99), "txt/未知格式", ""},
        SourceCase{"LfanewNegative", MzFile(100, -1, false), "txt/未知格式", ""},
        SourceCase{"LfanewLargest", MzFile(100, INT32_MAX, false), "txt/未知格式", ""},
        SourceCase{"MzWithoutPe", MzFile(100, 80, false), "txt/未知格式", ""},
        // The tag is looked for only beyond 128 bytes; both rules meeting gives mp3.
        SourceCase{"TagAt128", "TAG" + std::string(125, 'x'), "txt/未知格式", ""},
        SourceCase{"TagAt129", WithTag(std::string(129, 'x')), "mp3", "MP3音频文件"},
        SourceCase{"ExeWithTag", WithTag(MzFile(300, 128, true)), "mp3", "MP3音频文件"},
        // A table match ends the search: the special rules are not tried.
        SourceCase{"ZipWithTag", WithTag("PK\x03\x04" + std::string(200, 'x')), "zip", "zip压缩文件"}),
    [](const auto& info) { return info.param.name; });

// With failFrom 0 the very first header read fails, so nothing is filled in and the result is
// false.
TEST(IdentifySource, ReadFailureKeepsWhatWasSet) {
    const SignatureLines lines = LoadSignatureTable();
    {
        FailingSource source(Bytes("BM"), 0);
        FormatResult r;
        EXPECT_FALSE(IdentifySource(source, lines, r));
        EXPECT_EQ(r.HeaderHex, "");
        EXPECT_EQ(r.RealFormat, "");
    }
    {
        // The header reads, the executable rule's read at 0x3C does not.
        FailingSource source(Bytes(MzFile(200, 100, true)), 0x10);
        FormatResult r;
        EXPECT_FALSE(IdentifySource(source, lines, r));
        // The first 16 bytes of MzFile hold only "MZ" and zeros. The header was therefore stored
        // before the failing rule read.
        EXPECT_EQ(r.HeaderHex, "4D 5A 00 00 00 00 00 00   00 00 00 00 00 00 00 00");
        EXPECT_EQ(r.RealFormat, "");
        EXPECT_EQ(r.Description, "");
    }
}

struct FixtureCase {
    const char* file;
    const char* format;
    const char* description;
};

class IdentifyFixture : public ::testing::TestWithParam<FixtureCase> {};

// Each fixture holds bytes, so a successful identification always carries a non-empty header.
TEST_P(IdentifyFixture, RealFile) {
    FormatResult r;
    ASSERT_TRUE(IdentifyFile(FixturePath(GetParam().file), r)) << GetParam().file;
    EXPECT_EQ(r.RealFormat, GetParam().format);
    EXPECT_EQ(r.Description, GetParam().description);
    EXPECT_FALSE(r.HeaderHex.empty());
}

// One real file per line of the table, made by tests/data/filetype/make_filetype_fixtures.sh.
INSTANTIATE_TEST_SUITE_P(
    Rows, IdentifyFixture,
    ::testing::Values(
        FixtureCase{"row01_avi.bin", "avi", "Microsoft Audio Video Interleave电影格式 "},
        FixtureCase{"row02_bmp.bin", "bmp", "Windows或OS/2位图文件"},
        FixtureCase{"row03_cab.bin", "cab", "Microsoft压缩档案文件"},
        FixtureCase{"row04_cad.bin", "cad", "Softdek的Drafix CAD文件"},
        FixtureCase{"row05_chm.bin", "chm", "编译过的HTML帮助文件"},
        FixtureCase{"row06_cur.bin", "cur", "Windows光标文件"},
        FixtureCase{"row07_doc.bin", "doc,xls,ppt", "Microsoft Office文档"},
        FixtureCase{"row08_eml.bin", "eml", "Microsoft Outlook Express邮件消息文件"},
        FixtureCase{"row09_flv.bin", "flv", "Flash视频文件"},
        FixtureCase{"row10_gho.bin", "gho", "Norton 克隆磁盘映像"},
        FixtureCase{"row11_gif.bin", "gif", "互换格式图像文件"},
        FixtureCase{"row12_hlp.bin", "hlp", "Windows帮助文件"},
        FixtureCase{"row13_html.bin", "html", "HTML超文本文档 "},
        FixtureCase{"row14_ico.bin", "ico", "Windows图标文件"},
        FixtureCase{"row15_jar.bin", "jar", "Java档案文件"},
        FixtureCase{"row16_jpg.bin", "jpg", "JPEG联合图像专家组图形文件"},
        FixtureCase{"row17_lnk.bin", "lnk", "Windows快捷方式"},
        FixtureCase{"row18_mdb.bin", "mdb", "Microsoft Access文档"},
        FixtureCase{"row19_mid.bin", "mid", "MIDI音乐文件"},
        FixtureCase{"row20_mkv.bin", "mkv", "Matroska视频文件"},
        FixtureCase{"row21_mov.bin", "mov", "QuickTime for Windows电影"},
        FixtureCase{"row22_mp4.bin", "mp4", "MPEG-4视频"},
        FixtureCase{"row23_mpg.bin", "mpg", "mpg视频"},
        FixtureCase{"row24_mpg.bin", "mpg", "mpg视频"},
        FixtureCase{"row25_obj.bin", "obj", "对象文件"},
        FixtureCase{"row26_pdf.bin", "pdf", "Adobe Acrobat 可导出文档格式文件"},
        FixtureCase{"row27_png.bin", "png", "便携网络图形"},
        FixtureCase{"row28_psd.bin", "psd", "Adobe photoshop位图文件"},
        FixtureCase{"row29_pst.bin", "pst", "Microsoft Outlook个人文件夹文件"},
        FixtureCase{"row30_pwl.bin", "pwl", "Windows 95/98密码文件"},
        FixtureCase{"row31_ram.bin", "ram", "RealAudio元文件"},
        FixtureCase{"row32_rar.bin", "rar", "WinRAR压缩文件"},
        FixtureCase{"row33_reg.bin", "reg", "注册表脚本文件"},
        FixtureCase{"row34_reg.bin", "reg", "注册表脚本文件"},
        FixtureCase{"row35_rm.bin", "rm,rmvb", "RealAudio视频文件"},
        FixtureCase{"row36_rtf.bin", "rtf", "Rich Text写字板文档"},
        FixtureCase{"row37_swf.bin", "swf", "Shockwave Flash动画"},
        FixtureCase{"row38_swf.bin", "swf", "Shockwave Flash动画"},
        FixtureCase{"row39_tiff.bin", "tiff", "标签图像文件格式"},
        FixtureCase{"row40_wav.bin", "wav,riff", "Windows波形声音文件"},
        FixtureCase{"row41_wma.bin", "wma,asf", "Microsoft 音频文件"},
        FixtureCase{"row42_wpd.bin", "wpd", "WordPerfect文档或演示"},
        FixtureCase{"row43_xml.bin", "xml", "可扩展标记语言"},
        FixtureCase{"row44_zip.bin", "zip", "zip压缩文件"},
        FixtureCase{"special_exe.bin", "exe,dll,sys,ocx", "Windows可执行文件"},
        FixtureCase{"special_mp3.bin", "mp3", "MP3音频文件"},
        FixtureCase{"special_exe_tagged.bin", "mp3", "MP3音频文件"},
        FixtureCase{"special_mp3_untagged.bin", "txt/未知格式", ""},
        FixtureCase{"special_mz_negative.bin", "txt/未知格式", ""},
        FixtureCase{"special_mz_outside.bin", "txt/未知格式", ""}),
    [](const auto& info) {
        // Test names may not contain dots, so "row01_avi.bin" becomes "row01_avi".
        std::string n = info.param.file;
        return n.substr(0, n.find('.'));
    });

#ifndef _WIN32  // FIFOs and pwrite are POSIX
// A missing path, a directory and a FIFO all give false and leave every field empty. The FIFO
// never gets a writer, so opening it for a blocking read would hang the test.
TEST(IdentifyFile, WhatIsNotAFileIsNotExamined) {
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.File("missing"), dir.path().string(), fifo}) {
        FormatResult r;
        EXPECT_FALSE(IdentifyFile(path, r)) << path;
        EXPECT_EQ(r.RealFormat, "") << path;
        EXPECT_EQ(r.HeaderHex, "") << path;
        EXPECT_EQ(r.Description, "") << path;
    }
}

TEST(IdentifyFile, FilesOfManyGigabytes) {
    // Sparse files: 3 GiB (negative as a signed 32-bit length) and 5 GiB
    // (beyond 32 bits), with the executable's header far into the file and a
    // tag at the end of one of them.
    TempDir dir;
    // This is 0x7FFFFFFF minus 15: positive as a signed 32-bit value, and "PE\0\0" still ends
    // below 2^31, about 2 GiB into either file.
    constexpr int32_t kLfanew = 0x7FFFFFF0;
    for (const auto& [gib, tagged] : {std::pair{3ull, false}, std::pair{5ull, true}}) {
        // The file starts as 128 bytes of "MZ" with a zero lfanew, and the pwrite calls below then
        // patch it in place.
        const std::string path = dir.Write("big", MzFile(128, 0, false));
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const uint64_t length = gib << 30;
        // The value is copied into a uint32_t so that pwrite writes exactly four raw bytes over
        // the zero lfanew at 0x3C.
        const uint32_t lfanew = kLfanew;
        ASSERT_EQ(::pwrite(fd, &lfanew, 4, 0x3C), 4);
        ASSERT_EQ(::pwrite(fd, "PE\0\0", 4, kLfanew), 4);
        if (tagged) {
            // At 5 GiB, length - 128 only fits in a 64-bit off_t, so this writes beyond 32 bits.
            ASSERT_EQ(::pwrite(fd, "TAG", 3, static_cast<off_t>(length - 128)), 3);
        }
        // Truncating up to the full length last leaves holes that read as zeros, so the file costs
        // only the few written blocks.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
        ::close(fd);
        FormatResult r;
        ASSERT_TRUE(IdentifyFile(path, r)) << gib;
        // The untagged 3 GiB file matches the executable rule. The tagged 5 GiB file meets both
        // rules, and that gives mp3.
        EXPECT_EQ(r.RealFormat, tagged ? "mp3" : "exe,dll,sys,ocx") << gib;
        // The writes at 0x3C and beyond lie outside the first 16 bytes, so the header stays the
        // plain "MZ" prefix.
        EXPECT_EQ(r.HeaderHex, "4D 5A 00 00 00 00 00 00   00 00 00 00 00 00 00 00");
        // Both iterations use the name "big", so removing it makes the second loop start from a
        // new file.
        std::filesystem::remove(path);
    }
}
#endif

}  // namespace
}  // namespace salvora
