// SPDX-License-Identifier: GPL-3.0-or-later
// End rules of the archive formats: ZIP and what is built on it, RAR, 7z.
#include <algorithm>
#include <string>

#include "core/carve/crc.h"
#include "core/carve/inflate.h"
#include "core/carve/rules.h"

namespace salvora::carve::rules {

// --- ZIP ---------------------------------------------------------------------
// Local entries (PK 03 04: 30-byte header, name, extra field, data, and a
// data descriptor where flag 8 says the sizes follow the data), then the
// central directory (PK 01 02, 46 bytes, name, extra, comment each), an
// optional ZIP64 end record and locator, and the end record (PK 05 06, 22
// bytes and a comment) whose counts and offset must agree with the
// directory found. Each entry's data is checked against its CRC, so that a
// piece of another file inside it shows. The entries' names tell what the
// archive holds.

namespace {

constexpr uint32_t kLocal = 0x04034B50, kCentral = 0x02014B50, kEnd = 0x06054B50;
constexpr uint32_t kEnd64 = 0x06064B50, kLocator64 = 0x07064B50, kDescriptor = 0x08074B50;
// The most entries looked at and the longest name a ZIP writer emits.
constexpr uint32_t kMaxZipEntries = 1u << 20;
constexpr uint16_t kMaxZipName = 4096;

struct ZipKind {
    std::string_view ext;
    void Look(CarveInput& in, const std::string& name, uint64_t data, uint16_t method, uint32_t size, bool first) {
        auto starts = [&](std::string_view p) { return name.compare(0, p.size(), p) == 0; };
        if (first && name == "mimetype" && method == 0 && size < 128) {
            std::string mime(size, '\0');
            if (!in.Get(data, MutableByteSpan(reinterpret_cast<std::byte*>(mime.data()), size))) return;
            if (mime == "application/epub+zip") ext = "epub";
            else if (mime == "application/vnd.oasis.opendocument.text") ext = "odt";
            else if (mime == "application/vnd.oasis.opendocument.spreadsheet") ext = "ods";
            else if (mime == "application/vnd.oasis.opendocument.presentation") ext = "odp";
            return;
        }
        if (!ext.empty() && ext != "jar") return;
        if (name == "AndroidManifest.xml" || name == "classes.dex") ext = "apk";
        else if (starts("word/")) ext = "docx";
        else if (starts("xl/")) ext = "xlsx";
        else if (starts("ppt/")) ext = "pptx";
        else if (name == "META-INF/MANIFEST.MF" && ext.empty()) ext = "jar";
    }
};

// Entries whose data is checked against their CRC: stored and deflated ones
// up to this size (a bound on the time one find may take).
constexpr uint64_t kMaxCheckedEntry = 64u << 20;

// The entry's data [data, data + size) decodes to what its CRC says; a
// method not decoded here passes.
bool EntryIntact(CarveInput& in, uint16_t method, uint64_t data, uint64_t size, uint32_t crc) {
    if (size > kMaxCheckedEntry) return true;
    uint32_t got = 0;
    if (method == 0) return Crc32Of(in, data, size, got) && got == crc;
    if (method != 8) return true;
    const InflateResult r = InflateToEnd(in, data, data + size);
    return r.status == InflateResult::Ok && r.end == data + size && r.crc == crc;
}

std::string ReadName(CarveInput& in, uint64_t at, uint16_t len) {
    std::string s(len, '\0');
    if (!in.Get(at, MutableByteSpan(reinterpret_cast<std::byte*>(s.data()), len))) s.clear();
    return s;
}

// The 64-bit compressed size from a ZIP64 extra field (id 1), where the
// header's own field holds FFFFFFFF.
std::optional<uint64_t> Zip64Size(CarveInput& in, uint64_t extra, uint16_t len, bool hasUncompressed) {
    for (uint64_t p = extra; p + 4 <= extra + len;) {
        const auto id = in.LE16(p), n = in.LE16(p + 2);
        if (!id || !n) return std::nullopt;
        if (*id == 1) return in.LE64(p + 4 + (hasUncompressed ? 8 : 0));
        p += 4 + uint64_t{*n};
    }
    return std::nullopt;
}

}  // namespace

bool MatchZip(ByteSpan h) {
    if (!HasMagic(h, 0, "PK\x03\x04")) return false;
    const auto version = LoadU16(h, 4), nameLen = LoadU16(h, 26);
    return version && (*version & 0xFF) <= 63 && nameLen && *nameLen > 0 && *nameLen <= kMaxZipName;
}

CarveEnd EndZip(CarveInput& in, uint64_t maxBytes) {
    ZipKind kind;
    uint64_t p = 0;
    uint32_t entries = 0;
    // Local entries, one after the other.
    while (in.LE32(p) == kLocal && entries < kMaxZipEntries) {
        const auto flags = in.LE16(p + 6), method = in.LE16(p + 8);
        const auto crc = in.LE32(p + 14), csize = in.LE32(p + 18), usize = in.LE32(p + 22);
        const auto nameLen = in.LE16(p + 26), extraLen = in.LE16(p + 28);
        if (!flags || !method || !crc || !csize || !usize || !nameLen || !extraLen) return RanOut(in, p, maxBytes);
        if (*nameLen == 0 || *nameLen > kMaxZipName || *method > 99) return entries ? RanOut(in, p, maxBytes) : Reject();
        const uint64_t data = p + 30 + *nameLen + *extraLen;
        const std::string name = ReadName(in, p + 30, *nameLen);
        kind.Look(in, name, data, *method, *csize, entries == 0);
        ++entries;
        uint64_t size = *csize;
        if (*csize == 0xFFFFFFFFu) {
            const auto s = Zip64Size(in, p + 30 + *nameLen, *extraLen, *usize == 0xFFFFFFFFu);
            if (!s) return RanOut(in, p, maxBytes);
            size = *s;
        }
        if ((*flags & 8) && size == 0) {
            // Sizes follow the data: the data ends where a descriptor whose
            // size agrees with it begins, signed or not.
            uint64_t q = data;
            std::optional<uint64_t> next;
            while (!next) {
                const auto at = in.Find("PK", q, maxBytes);
                if (!at) return RanOut(in, std::max(data, in.Limit()), maxBytes);
                const auto sig = in.LE32(*at);
                if (sig == kDescriptor && in.LE32(*at + 8) == static_cast<uint32_t>(*at - data)) {
                    // A data block that fails its CRC holds another file's bytes.
                    if (!EntryIntact(in, *method, data, *at - data, in.LE32(*at + 4).value_or(0)))
                        return RanOut(in, *at, maxBytes, kind.ext);
                    next = *at + 16;
                } else if ((sig == kLocal || sig == kCentral) && *at >= data + 12 &&
                           in.LE32(*at - 8) == static_cast<uint32_t>(*at - 12 - data)) {
                    next = *at;
                }
                q = *at + 1;
            }
            p = *next;
            continue;
        }
        // An entry cut off by the end of the free space, or one whose data
        // is not its own: where in it the file went on elsewhere is not
        // known, so the partial find keeps the entry.
        // (A Zip64 size is any 64-bit number: compare without adding it.)
        if (data > in.Limit() || size > in.Limit() - data) return RanOut(in, in.Limit(), maxBytes, kind.ext);
        uint64_t entryCrc = *crc;
        if (*flags & 8) entryCrc = in.LE32(data + size + (in.LE32(data + size) == kDescriptor ? 4 : 0)).value_or(0);
        if (!EntryIntact(in, *method, data, size, static_cast<uint32_t>(entryCrc)))
            return RanOut(in, data + size, maxBytes, kind.ext);
        p = data + size;
        if (*flags & 8) p += in.LE32(p) == kDescriptor ? 16 : 12;
        if (p > maxBytes) return RanOut(in, p, maxBytes);
    }
    if (entries == 0) return Reject();
    const uint32_t sig = in.LE32(p).value_or(0);
    if (sig != kCentral && sig != kEnd && sig != kEnd64) return RanOut(in, p, maxBytes, kind.ext);
    // The central directory: one record per local entry.
    const uint64_t cdStart = p;
    uint32_t central = 0;
    while (in.LE32(p) == kCentral && central <= entries) {
        const auto n = in.LE16(p + 28), x = in.LE16(p + 30), c = in.LE16(p + 32);
        if (!n || !x || !c) return RanOut(in, p, maxBytes, kind.ext);
        p += 46 + uint64_t{*n} + *x + *c;
        ++central;
    }
    if (in.LE32(p) == kEnd64) {
        const auto size = in.LE64(p + 4);
        if (!size || *size > 1u << 20) return Reject();
        p += 12 + *size;
    }
    if (in.LE32(p) == kLocator64) p += 20;
    if (in.LE32(p) != kEnd) return in.At(p) < 0 ? RanOut(in, p, maxBytes, kind.ext) : Reject();
    const auto total = in.LE16(p + 10);
    const auto cdSize = in.LE32(p + 12), cdOffset = in.LE32(p + 16);
    const auto comment = in.LE16(p + 20);
    if (!total || !cdSize || !cdOffset || !comment) return RanOut(in, p, maxBytes, kind.ext);
    // A directory that disagrees with its end record is not this archive's.
    const bool zip64 = *cdOffset == 0xFFFFFFFFu || *total == 0xFFFF;
    if (central != entries || (!zip64 && (*total != (central & 0xFFFF) || *cdOffset != cdStart)))
        return Reject();
    const uint64_t end = p + 22 + *comment;
    if (end > in.Limit()) return RanOut(in, end, maxBytes, kind.ext);
    return Complete(end, kind.ext);
}

// --- RAR ---------------------------------------------------------------------
// RAR 1.5-4: blocks of CRC16 (low half of a CRC-32 of the header from its
// type on), type, flags, header size, and ADD_SIZE data where flag 0x8000
// says so (file blocks always); the archive ends with block type 7B.
// RAR 5: blocks of CRC-32, header size (vint), header (type, flags, extra
// and data sizes as vints); type 5 ends the archive.

bool MatchRar(ByteSpan h) {
    return HasMagic(h, 0, "Rar!\x1A\x07\x00") || HasMagic(h, 0, "Rar!\x1A\x07\x01\x00");
}

namespace {
std::optional<uint64_t> Vint(CarveInput& in, uint64_t& p) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const int b = in.At(p++);
        if (b < 0) return std::nullopt;
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
    return std::nullopt;
}
}  // namespace

CarveEnd EndRar(CarveInput& in, uint64_t maxBytes) {
    const bool v5 = in.At(6) == 1;
    uint64_t p = v5 ? 8 : 7;
    for (int blocks = 0; p < maxBytes; ++blocks) {
        auto broken = [&] { return blocks ? RanOut(in, p, maxBytes) : Reject(); };
        uint32_t crc = 0;
        if (v5) {
            const auto stored = in.LE32(p);
            uint64_t q = p + 4;
            const auto hsize = Vint(in, q);
            if (!stored || !hsize) return RanOut(in, p, maxBytes);
            if (*hsize == 0 || *hsize > (2u << 20)) return broken();
            const uint64_t hstart = q;
            if (!Crc32Of(in, p + 4, hstart - (p + 4) + *hsize, crc)) return RanOut(in, p, maxBytes);
            if (crc != *stored) return broken();
            const auto type = Vint(in, q), flags = Vint(in, q);
            if (!type || !flags) return broken();
            uint64_t dataSize = 0;
            if (*flags & 1) Vint(in, q);
            if (*flags & 2) {
                const auto d = Vint(in, q);
                if (!d) return broken();
                dataSize = *d;
            }
            const uint64_t next = hstart + *hsize + dataSize;
            if (next < hstart) return broken();
            if (*type == 5) return Complete(hstart + *hsize);
            p = next;
        } else {
            const auto stored = in.LE16(p), flags = in.LE16(p + 3), hsize = in.LE16(p + 5);
            const int type = in.At(p + 2);
            if (!stored || !flags || !hsize) return RanOut(in, p, maxBytes);
            if (type < 0x72 || type > 0x7B || *hsize < 7) return broken();
            if (!Crc32Of(in, p + 2, *hsize - 2u, crc)) return RanOut(in, p, maxBytes);
            if ((crc & 0xFFFF) != *stored) return broken();
            uint64_t add = 0;
            if ((*flags & 0x8000) || type == 0x74 || type == 0x7A) {
                add = in.LE32(p + 7).value_or(0);
                if ((type == 0x74 || type == 0x7A) && (*flags & 0x100)) add |= uint64_t{in.LE32(p + 32).value_or(0)} << 32;
            }
            if (type == 0x7B) return Complete(p + *hsize);
            p += *hsize + add;
        }
    }
    return RanOut(in, p, maxBytes);
}

// --- 7z ------------------------------------------------------------------------
// Signature header: magic (6), version (2), CRC-32 of the next 20 bytes,
// offset (8) and size (8) of the header at the end, the header's CRC-32.

bool MatchSevenZip(ByteSpan h) { return HasMagic(h, 0, "7z\xBC\xAF\x27\x1C"); }

CarveEnd EndSevenZip(CarveInput& in, uint64_t maxBytes) {
    uint32_t crc = 0;
    const auto stored = in.LE32(8), headerCrc = in.LE32(28);
    const auto off = in.LE64(12), size = in.LE64(20);
    if (!stored || !off || !size || !headerCrc || !Crc32Of(in, 12, 20, crc) || crc != *stored) return Reject();
    if (*off > maxBytes || *size > maxBytes || 32 + *off + *size > maxBytes || *size == 0) return Reject();
    const uint64_t header = 32 + *off, end = header + *size;
    if (end > in.Limit()) return RanOut(in, end, maxBytes);
    // The header comes last: a mismatch there means what lies between is
    // not the archive's own.
    if (!Crc32Of(in, header, *size, crc) || crc != *headerCrc) return Partial(header);
    return Complete(end);
}

}  // namespace salvora::carve::rules
