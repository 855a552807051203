// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recoverability/content_check.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/recovery/extract.h"

namespace salvora {
namespace {

// Enough for every signature of the table (the longest is 14 bytes).
constexpr size_t kHeadBytes = 32;

// Lowercased text after the last dot, or empty when there is no dot or nothing follows it:
// "Photo.JPG" gives "jpg", "notes." gives "", and ".profile" gives "profile".
std::string Extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Exact, case-sensitive match against each comma-separated item, with no trimming: "jpg,jpeg"
// lists "jpeg", but "jpg, jpeg" holds " jpeg" instead. An empty list lists nothing.
bool ListsExtension(std::string_view list, std::string_view ext) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (list.substr(0, comma) == ext) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two hex digits per byte, in either case: "0a1B" matches a head that starts with 0x0A 0x1B. An
// odd length, a signature longer than the head or any non-hex digit fails the match.
bool StartsWithHex(ByteSpan head, std::string_view hex) {
    if (hex.size() % 2 || hex.size() / 2 > head.size()) return false;
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0 || std::to_integer<int>(head[i]) != hi * 16 + lo) return false;
    }
    return true;
}

// Keeps the first bytes, then ends the extraction.
class HeadSink final : public ExtractSink {
public:
    Result<void> Begin(uint64_t) override { return {}; }
    // Keeps only what still fits and reports Cancelled once the head is full, so a first write of
    // 4096 bytes keeps 32 of them and ends the extraction.
    Result<void> Write(ByteSpan data) override {
        const size_t n = std::min(data.size(), kHeadBytes - head.size());
        head.insert(head.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        return Full();
    }
    // Zero runs from holes or uninitialized bytes fill the head the same way, with the same cap.
    Result<void> WriteZeros(uint64_t n) override {
        head.insert(head.end(), static_cast<size_t>(std::min<uint64_t>(n, kHeadBytes - head.size())), std::byte{0});
        return Full();
    }
    Result<void> Finish() override { return {}; }
    std::vector<std::byte> head;

private:
    // Cancelled is how the sink stops ExtractFile. CheckContent tells it apart from a stop by the
    // user because the head is full.
    Result<void> Full() const {
        if (head.size() < kHeadBytes) return {};
        return Error::Make(ErrorCode::Cancelled, "enough");
    }
};

}  // namespace

// NotChecked falls through to the default and gets the empty key.
std::string_view ContentKey(ContentVerdict v) {
    switch (v) {
    case ContentVerdict::Ok: return "ok";
    case ContentVerdict::Mismatch: return "mismatch";
    case ContentVerdict::Unknown: return "unknown";
    default: return "";
    }
}

std::string_view ContentText(ContentVerdict v) {
    switch (v) {
    case ContentVerdict::Ok: return "内容相符";
    case ContentVerdict::Mismatch: return "内容不符";
    case ContentVerdict::Unknown: return "未知";
    default: return "";
    }
}

// Splits every table line on each call. SignatureExtensions does the split once when many files
// are checked.
bool HasSignatureFor(std::string_view fileName, const SignatureLines& lines) {
    const std::string ext = Extension(fileName);
    if (ext.empty()) return false;
    for (const std::string& l : lines)
        if (ListsExtension(SplitSignatureLine(l).Extensions, ext)) return true;
    return false;
}

// Gathers every extension of every line, sorted and without duplicates, so Has is one binary
// search instead of a pass over the table.
SignatureExtensions::SignatureExtensions(const SignatureLines& lines) {
    for (const std::string& l : lines) {
        std::string_view list = SplitSignatureLine(l).Extensions;
        for (;;) {
            const auto comma = list.find(',');
            m_sorted.emplace_back(list.substr(0, comma));
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    }
    std::sort(m_sorted.begin(), m_sorted.end());
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end()), m_sorted.end());
}

bool SignatureExtensions::Has(std::string_view fileName) const {
    const std::string ext = Extension(fileName);
    return !ext.empty() && std::binary_search(m_sorted.begin(), m_sorted.end(), ext);
}

// Tries every line that lists the extension, since several may. The first matching signature gives
// Ok. Listed lines with no match give Mismatch. No listing line, or no extension, gives Unknown.
ContentVerdict MatchContent(std::string_view fileName, ByteSpan head, const SignatureLines& lines) {
    const std::string ext = Extension(fileName);
    bool listed = false;
    for (const std::string& l : lines) {
        const SignatureLine s = SplitSignatureLine(l);
        if (ext.empty() || !ListsExtension(s.Extensions, ext)) continue;
        listed = true;
        if (StartsWithHex(head, s.Signature)) return ContentVerdict::Ok;
    }
    return listed ? ContentVerdict::Mismatch : ContentVerdict::Unknown;
}

// The cheap tests run before any read. A failed extraction, such as a reused record or a sink
// error, gives Unknown rather than Mismatch.
ContentVerdict CheckContent(const Volume& volume, const DeletedFileInfo& file, const SignatureLines& lines) {
    if (file.State == FileState::Overwritten || !HasSignatureFor(file.FileName, lines)) return ContentVerdict::Unknown;
    if (file.Size == 0) return ContentVerdict::Mismatch;  // nothing where the signature should be
    HeadSink sink;
    ExtractOptions o;
    o.bufferBytes = 4096;  // one small read is all the check needs
    const ExtractOutcome x = ExtractFile(volume, file, sink, o);
    // Stopped by the sink once full, or ended early: a short file is judged on what it has.
    const bool read = x.ok || (x.error.code == ErrorCode::Cancelled && sink.head.size() == kHeadBytes);
    // Unreadable parts were filled with zeros, which could fail a match the disk itself would
    // pass, so they give Unknown. A short file keeps fewer than 32 bytes, and a signature longer
    // than that gives Mismatch.
    if (!read || x.unreadableBytes) return ContentVerdict::Unknown;
    return MatchContent(file.FileName, sink.head, lines);
}

// Wraps the vector in the row-accessor form, with no stop flag.
std::vector<uint32_t> ContentCheckOrder(const std::vector<DeletedFileInfo>& rows, const std::vector<uint64_t>& firstLcn,
                                        const SignatureLines& lines) {
    return ContentCheckOrder(rows.size(), [&](uint32_t i) -> const DeletedFileInfo& { return rows[i]; }, firstLcn,
                             lines);
}

}  // namespace salvora
