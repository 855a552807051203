// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filetype/identify.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/common/bytes.h"
#include "core/filetype/rename_rule.h"
#include "core/platform/platform.h"

namespace salvora {
namespace {

// Windows executables, after the DOS header's "MZ":
//   offset  width  field
//   0x00    2      "MZ"
//   0x3C    4      e_lfanew: file offset of the NT headers (signed 32-bit)
//   e_lfanew 4     "PE\0\0"
// A file of 64 bytes or fewer is not tested: its e_lfanew would be cut short.
constexpr uint64_t kDosHeaderBytes = 64;
constexpr uint64_t kLfanewOffset = 0x3C;
constexpr uint32_t kPeSignature = 0x00004550;

// MP3 with an ID3 version 1 tag: the last 128 bytes begin with "TAG".
constexpr uint64_t kId3v1Bytes = 128;

// Sets the special-rule result when the file is a Windows executable. Returns
// false when a read failed; an e_lfanew outside the file is simply no match.
bool CheckExecutable(ByteSource& source, uint64_t length, std::span<const std::byte> header,
                     FormatResult& result) {
    if (length <= kDosHeaderBytes || header.size() < 2 || header[0] != std::byte{'M'} ||
        header[1] != std::byte{'Z'})
        return true;
    std::array<std::byte, 4> field{};
    if (!source.ReadExact(kLfanewOffset, field).ok()) return false;
    const int32_t lfanew = static_cast<int32_t>(*LoadU32(field, 0));
    if (lfanew < 0 || static_cast<uint64_t>(lfanew) > length - 4) return true;
    if (!source.ReadExact(static_cast<uint64_t>(lfanew), field).ok()) return false;
    if (*LoadU32(field, 0) == kPeSignature) {
        result.RealFormat = "exe,dll,sys,ocx";
        result.Description = "Windows可执行文件";
    }
    return true;
}

bool CheckMp3Tag(ByteSource& source, uint64_t length, FormatResult& result) {
    if (length <= kId3v1Bytes) return true;
    std::array<std::byte, 3> tag{};
    if (!source.ReadExact(length - kId3v1Bytes, tag).ok()) return false;
    if (tag[0] == std::byte{'T'} && tag[1] == std::byte{'A'} && tag[2] == std::byte{'G'}) {
        result.RealFormat = "mp3";
        result.Description = "MP3音频文件";
    }
    return true;
}

}  // namespace

std::string HeaderToHex(std::span<const std::byte> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const size_t n = std::min(bytes.size(), kHeaderBytes);
    for (size_t i = 0; i < n; ++i) {
        if (i == 8) text += "  ";
        const auto b = std::to_integer<uint8_t>(bytes[i]);
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
        text += ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool IdentifySource(ByteSource& source, const SignatureLines& lines, FormatResult& result) {
    // The length is 64-bit: files of 2 GiB and more are examined like others.
    const uint64_t length = source.Size();
    if (length > 0) {
        std::array<std::byte, kHeaderBytes> buffer{};
        const std::span<std::byte> header(buffer.data(), std::min<uint64_t>(length, kHeaderBytes));
        if (!source.ReadExact(0, header).ok()) return false;
        result.HeaderHex = HeaderToHex(header);
        std::string compact;
        for (char c : result.HeaderHex)
            if (c != ' ') compact += c;

        bool matched = false;
        for (const auto& line : lines) {
            const SignatureLine parts = SplitSignatureLine(line);
            // An empty signature would match every file; such a line is damaged.
            if (parts.Signature.empty() || !compact.starts_with(parts.Signature)) continue;
            result.RealFormat = parts.Extensions;
            result.Description = parts.Description;
            matched = true;
            break;
        }
        if (!matched) {
            // Both rules run, in this order: a file that meets both is "mp3".
            if (!CheckExecutable(source, length, header, result)) return false;
            if (!CheckMp3Tag(source, length, result)) return false;
        }
    }
    if (result.RealFormat.empty()) result.RealFormat = kUnknownFormat;
    return true;
}

bool IdentifyFile(const std::string& path, const SignatureLines& lines, FormatResult& result) {
    // Opening a pipe for reading would wait for a writer; a folder or a device
    // is not a file to tell the type of.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    auto source = platform::OpenSourceReadOnly(path);
    if (!source) return false;
    return IdentifySource(**source, lines, result);
}

bool IdentifyFile(const std::string& path, FormatResult& result) {
    static const SignatureLines kLines = LoadSignatureTable();
    return IdentifyFile(path, kLines, result);
}

std::string ExtensionFromHeader(std::span<const std::byte> head) {
    static const SignatureLines kLines = LoadSignatureTable();
    MemorySource source(std::vector<std::byte>(head.begin(), head.end()));
    FormatResult result;
    if (!IdentifySource(source, kLines, result)) return "dat";
    std::string_view form;
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (text.size() >= 12 && text.starts_with("RIFF")) form = text.substr(8, 4);
    // The rename rule picks the extension as the format parser would.
    const RenamePlan plan = PlanRename("x", result.RealFormat, form);
    if (plan.Outcome != RenameOutcome::Renamed || plan.NewPath.size() < 3) return "dat";
    return plan.NewPath.substr(2);
}

}  // namespace salvora
