// SPDX-License-Identifier: GPL-3.0-or-later
// End rules of documents, databases, programs, gzip and plain text.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/carve/inflate.h"
#include "core/carve/rules.h"

namespace salvora::carve::rules {

// --- PDF ---------------------------------------------------------------------
// "%PDF-1.x" up to the last "%%EOF". An update appends objects, a new xref
// and another %%EOF, so after each %%EOF the file goes on only where PDF
// syntax follows at once; anything else (slack, another file) ends it.

bool MatchPdf(ByteSpan h) {
    if (!HasMagic(h, 0, "%PDF-") || h.size() < 8) return false;
    const char major = std::to_integer<char>(h[5]), dot = std::to_integer<char>(h[6]);
    return (major == '1' || major == '2') && dot == '.';
}

namespace {
bool IsSpace(int c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f'; }
}  // namespace

CarveEnd EndPdf(CarveInput& in, uint64_t maxBytes) {
    uint64_t from = 8;
    for (;;) {
        const auto at = in.Find("%%EOF", from, maxBytes);
        if (!at) return RanOut(in, std::max(from, in.Limit()), maxBytes);
        uint64_t end = *at + 5;
        // The line end after %%EOF belongs to the file.
        if (in.At(end) == '\r') ++end;
        if (in.At(end) == '\n') ++end;
        uint64_t q = end;
        while (IsSpace(in.At(q)) && q < end + 64) ++q;
        const int c = in.At(q);
        const bool more = (c >= '0' && c <= '9') || in.Equals(q, "xref") || in.Equals(q, "trailer") ||
                          (c == '%' && !in.Equals(q, "%PDF"));
        if (!more) return Complete(end);
        from = q;
    }
}

// --- OLE2 compound files -----------------------------------------------------
// Header (512 bytes): signature, byte order FFFE at 28, sector shift at 30
// (9 or 12), mini shift at 32 (6), FAT sector count at 44, first directory
// sector at 48, first DIFAT sector at 68 and its count at 72, the first 109
// FAT sector numbers at 76. Sector n lies at (n + 1) << shift. The file ends
// after the last sector the FAT marks used.

bool MatchOle2(ByteSpan h) {
    if (!HasMagic(h, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return false;
    const auto order = LoadU16(h, 28), shift = LoadU16(h, 30), mini = LoadU16(h, 32);
    return order && *order == 0xFFFE && shift && (*shift == 9 || *shift == 12) && mini && *mini == 6;
}

namespace {
constexpr uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kMaxRegSect = 0xFFFFFFFA;
}

CarveEnd EndOle2(CarveInput& in, uint64_t maxBytes) {
    const auto shift = in.LE16(30);
    const auto fatCount = in.LE32(44), firstDir = in.LE32(48);
    const auto difatFirst = in.LE32(68), difatCount = in.LE32(72);
    if (!shift || !fatCount || !firstDir || !difatFirst || !difatCount) return Reject();
    const uint64_t ss = uint64_t{1} << *shift;
    const uint64_t per = ss / 4;
    // More FAT sectors than the format's maximum could address is junk.
    if (*fatCount == 0 || *fatCount > maxBytes / ss / per + 1) return Reject();
    auto pos = [&](uint64_t sector) { return (sector + 1) * ss; };
    std::vector<uint32_t> fat;  // sector numbers of the FAT
    for (uint32_t i = 0; i < 109 && fat.size() < *fatCount; ++i) {
        const auto s = in.LE32(76 + 4 * i);
        if (!s || *s > kMaxRegSect) return Reject();
        fat.push_back(*s);
    }
    uint64_t used = 0;  // sectors the file occupies after its header
    uint32_t difat = *difatFirst;
    for (uint32_t d = 0; fat.size() < *fatCount && d < *difatCount; ++d) {
        if (difat > kMaxRegSect) return Reject();
        used = std::max<uint64_t>(used, uint64_t{difat} + 1);
        for (uint64_t i = 0; i + 1 < per && fat.size() < *fatCount; ++i) {
            const auto s = in.LE32(pos(difat) + 4 * i);
            if (!s) return RanOut(in, pos(difat), maxBytes);
            fat.push_back(*s);
        }
        difat = in.LE32(pos(difat) + 4 * (per - 1)).value_or(kEndOfChain);
    }
    if (fat.size() < *fatCount) return Reject();
    std::vector<uint32_t> entries(static_cast<size_t>(per));
    // The FAT entry of a sector, read where needed.
    auto next = [&](uint32_t s) -> std::optional<uint32_t> {
        if (s / per >= fat.size()) return std::nullopt;
        return in.LE32(pos(fat[s / per]) + 4 * (s % per));
    };
    for (size_t f = 0; f < fat.size(); ++f) {
        if (pos(fat[f]) > maxBytes) return Reject();
        used = std::max<uint64_t>(used, uint64_t{fat[f]} + 1);
        for (uint64_t i = 0; i < per; ++i) {
            const auto v = in.LE32(pos(fat[f]) + 4 * i);
            if (!v) return RanOut(in, pos(fat[f]), maxBytes);
            if (*v != kFreeSect) used = std::max<uint64_t>(used, f * per + i + 1);
        }
    }
    // The directory's names tell the application.
    std::string_view ext = "ole";
    uint32_t dir = *firstDir;
    for (int sectors = 0; dir <= kMaxRegSect && sectors < 16; ++sectors) {
        for (uint64_t e = 0; e < ss / 128; ++e) {
            const uint64_t at = pos(dir) + e * 128;
            const auto nameBytes = in.LE16(at + 64);
            if (!nameBytes || *nameBytes < 2 || *nameBytes > 64) continue;
            std::string name;
            for (uint16_t i = 0; i + 2 < *nameBytes; i += 2) name += static_cast<char>(in.At(at + i));
            if (name == "WordDocument") ext = "doc";
            else if ((name == "Workbook" || name == "Book") && ext == "ole") ext = "xls";
            else if (name == "PowerPoint Document") ext = "ppt";
            else if (name.rfind("__substg1.0_", 0) == 0 && ext == "ole") ext = "msg";
        }
        const auto n = next(dir);
        if (!n) break;
        dir = *n;
    }
    const uint64_t end = (used + 1) * ss;
    if (end > maxBytes) return Reject();
    return Complete(end, ext);
}

// Inside a compound file: the streams of the directory large enough for
// sectors of their own begin at a sector start (a message's attachment, an
// embedded document's package), and the mini stream (the root entry's, the
// directory's first) holds the small ones. Where the directory cannot be
// read from the span the span is not the file's; where the FAT lies beyond
// the header's list, or the chains run longer than any file of this size
// has (a loop), all is held.
bool HoldsOle2(CarveInput& in, uint64_t size, uint64_t offset, std::string_view) {
    const auto shift = in.LE16(30);
    const auto firstDir = in.LE32(48), cutoff = in.LE32(56);
    if (!shift || !firstDir || !cutoff) return false;
    const uint64_t ss = uint64_t{1} << *shift, per = ss / 4;
    if (offset % ss) return true;  // clusters smaller than sectors: inside a stream
    const uint64_t sector = offset / ss - 1;
    auto pos = [&](uint64_t s) { return (s + 1) * ss; };
    // Steps along FAT chains: no more than the span has sectors.
    uint64_t steps = std::min<uint64_t>(size / ss + 1, 1u << 20);
    auto next = [&](uint32_t s) -> std::optional<uint32_t> {
        if (steps == 0 || s / per >= 109) return std::nullopt;
        --steps;
        const auto fat = in.LE32(76 + 4 * (s / per));
        if (!fat || *fat > kMaxRegSect || pos(*fat) + ss > size) return std::nullopt;
        return in.LE32(pos(*fat) + 4 * (s % per));
    };
    uint32_t dir = *firstDir;
    for (bool first = true; dir <= kMaxRegSect; first = false) {
        if (pos(dir) + ss > size) return false;
        for (uint64_t e = 0; e < ss / 128; ++e) {
            const uint64_t at = pos(dir) + e * 128;
            const int type = in.At(at + 66);
            const auto start = in.LE32(at + 116), bytes = in.LE32(at + 120);
            if (!start || !bytes) return false;
            if (type == 2 && *bytes >= *cutoff && *start == sector) return true;
            if (!first || e != 0 || type != 5) continue;
            for (uint32_t s = *start; s <= kMaxRegSect;) {
                if (s == sector) return true;
                const auto n = next(s);
                if (!n) return true;
                s = *n;
            }
        }
        const auto n = next(dir);
        if (!n) return true;
        dir = *n;
    }
    return false;
}

// --- RTF ---------------------------------------------------------------------
// Text in braces; "\{", "\}" and "\\" are escapes, "\binN " carries N raw
// bytes. The file ends where the outer group closes, with its line end.
// Control characters other than line ends and tabs mean the bytes are no
// longer the file's.

bool MatchRtf(ByteSpan h) { return HasMagic(h, 0, "{\\rtf"); }

CarveEnd EndRtf(CarveInput& in, uint64_t maxBytes) {
    int64_t depth = 0;
    for (uint64_t p = 0; p < maxBytes;) {
        const int c = in.At(p);
        if (c < 0) return RanOut(in, p, maxBytes);
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) {
                uint64_t end = p + 1;
                if (in.At(end) == '\r') ++end;
                if (in.At(end) == '\n') ++end;
                return Complete(end);
            }
        } else if (c == '\\') {
            if (in.Equals(p, "\\bin")) {
                uint64_t q = p + 4, n = 0;
                for (int d; (d = in.At(q)) >= '0' && d <= '9' && n < maxBytes; ++q) n = n * 10 + (d - '0');
                if (in.At(q) == ' ') ++q;
                p = q + n;
                continue;
            }
            p += 2;
            continue;
        } else if (c < 0x20 && c != '\r' && c != '\n' && c != '\t') {
            return RanOut(in, p, maxBytes);
        }
        ++p;
    }
    return RanOut(in, maxBytes, maxBytes);
}

// --- gzip --------------------------------------------------------------------
// Header: 1F 8B, method 8, flags (FEXTRA 4, FNAME 8, FCOMMENT 16, FHCRC 2;
// the top three bits reserved), mtime, extra flags, OS; the optional
// fields; a DEFLATE stream; CRC-32 and length of the data.

bool MatchGzip(ByteSpan h) {
    return HasMagic(h, 0, "\x1F\x8B\x08") && h.size() > 3 && (std::to_integer<uint8_t>(h[3]) & 0xE0) == 0;
}

CarveEnd EndGzip(CarveInput& in, uint64_t maxBytes) {
    const int flags = in.At(3);
    uint64_t p = 10;
    if (flags & 4) {
        const auto xlen = in.LE16(p);
        if (!xlen) return Reject();
        p += 2 + *xlen;
    }
    for (int bit : {8, 16}) {
        if (!(flags & bit)) continue;
        const auto nul = in.Find(std::string_view("\0", 1), p, p + 4096);
        if (!nul) return Reject();
        p = *nul + 1;
    }
    if (flags & 2) p += 2;
    const InflateResult r = InflateToEnd(in, p, maxBytes);
    if (r.status == InflateResult::RanOut) return RanOut(in, r.end, maxBytes);
    // Invalid data right at the start is junk; further on, the stream went
    // on somewhere else.
    if (r.status == InflateResult::Invalid) return r.end < p + 512 ? Reject() : Partial(r.end);
    const auto crc = in.LE32(r.end), size = in.LE32(r.end + 4);
    if (!crc || !size) return RanOut(in, r.end, maxBytes);
    // The data decoded, but not to what was compressed: bytes of another file
    // took the place of some of the stream.
    if (*crc != r.crc || *size != static_cast<uint32_t>(r.length)) return Partial(r.end);
    return Complete(r.end + 8);
}

// --- SQLite ------------------------------------------------------------------
// Header (100 bytes): "SQLite format 3\0", page size (BE16 at 16, 1 meaning
// 65536), payload fractions 64/32/32 at 21..23, the change counter at 24,
// the page count at 28, valid where the number at 92 equals the counter.

bool MatchSqlite(ByteSpan h) {
    return HasMagic(h, 0, std::string_view("SQLite format 3\0", 16)) && HasMagic(h, 21, "\x40\x20\x20");
}

CarveEnd EndSqlite(CarveInput& in, uint64_t maxBytes) {
    const auto page = in.BE16(16);
    const auto counter = in.BE32(24), pages = in.BE32(28), valid = in.BE32(92);
    if (!page || !counter || !pages || !valid) return Reject();
    const uint64_t size = *page == 1 ? 65536 : *page;
    if (size < 512 || size > 65536 || (size & (size - 1)) || *valid != *counter || *pages == 0) return Reject();
    const uint64_t end = size * *pages;
    if (end > maxBytes) return Reject();
    return Complete(end);
}

// --- PST / OST ---------------------------------------------------------------
// "!BDN", CRC, client magic "SM" (PST) or "SO" (OST), version at 10: 14 and
// 15 are the ANSI layout (file size LE32 at 0xA8), 23 and later Unicode
// (LE64 at 0xB8).

bool MatchPst(ByteSpan h) { return HasMagic(h, 0, "!BDN") && (HasMagic(h, 8, "SM") || HasMagic(h, 8, "SO")); }

CarveEnd EndPst(CarveInput& in, uint64_t maxBytes) {
    const auto version = in.LE16(10);
    if (!version) return Reject();
    std::optional<uint64_t> eof;
    if (*version == 14 || *version == 15) eof = in.LE32(0xA8);
    else if (*version >= 23 && *version <= 37) eof = in.LE64(0xB8);
    if (!eof || *eof < 0x200 || *eof > maxBytes) return Reject();
    return Complete(*eof, in.At(9) == 'O' ? "ost" : "");
}

// Inside a PST: blocks are 64-byte aligned, so an attachment stored without
// encoding may begin at a cluster start; encoded ones (the default) never
// look like a file.
bool HoldsPst(CarveInput& in, uint64_t, uint64_t, std::string_view) {
    const auto version = in.LE16(10);
    return in.At(version && *version >= 23 ? 0x201 : 0x1CD) == 0;
}

// --- PE (EXE, DLL) -----------------------------------------------------------
// MZ header with the PE header's offset at 3C; "PE\0\0", COFF header
// (sections at +6, optional header size at +20, characteristics at +22,
// 0x2000 = DLL), optional header (SizeOfHeaders at +60, data directories
// from +96 in PE32 or +112 in PE32+, the certificate table as entry 4 with
// a file offset), section table (raw size at +16, raw offset at +20).

bool MatchPe(ByteSpan h) {
    if (!HasMagic(h, 0, "MZ")) return false;
    const auto lfanew = LoadU32(h, 0x3C);
    return lfanew && *lfanew >= 0x40 && *lfanew < 0x1000;
}

CarveEnd EndPe(CarveInput& in, uint64_t maxBytes) {
    const uint64_t pe = in.LE32(0x3C).value_or(0);
    if (!in.Equals(pe, std::string_view("PE\0\0", 4))) return Reject();
    const auto sections = in.LE16(pe + 6), optSize = in.LE16(pe + 20), flags = in.LE16(pe + 22);
    const auto magic = in.LE16(pe + 24);
    if (!sections || !optSize || !flags || !magic || *sections == 0 || *sections > 96) return Reject();
    if (*magic != 0x10B && *magic != 0x20B) return Reject();
    const uint64_t opt = pe + 24;
    uint64_t end = in.LE32(opt + 60).value_or(0);
    const uint64_t dirs = opt + (*magic == 0x10B ? 96 : 112);
    const auto ndirs = in.LE32(dirs - 4);
    if (ndirs && *ndirs > 4 && dirs + 5 * 8 <= opt + *optSize) {
        const auto certAt = in.LE32(dirs + 32), certSize = in.LE32(dirs + 36);
        if (certAt && certSize && *certAt && *certSize) end = std::max<uint64_t>(end, uint64_t{*certAt} + *certSize);
    }
    const uint64_t table = opt + *optSize;
    for (uint32_t i = 0; i < *sections; ++i) {
        const auto raw = in.LE32(table + 40 * i + 16), at = in.LE32(table + 40 * i + 20);
        if (!raw || !at) return RanOut(in, table, maxBytes);
        if (*raw && *at) end = std::max<uint64_t>(end, uint64_t{*at} + *raw);
    }
    if (end <= table || end > maxBytes) return Reject();
    return Complete(end, (*flags & 0x2000) ? "dll" : "");
}

// Inside a PE: a checksum in the optional header (linkers for release
// builds write it) answers for every byte: the span is held where it sums to
// it and not where it does not. Without one, the resources and the
// certificate table are where whole files are kept.
bool HoldsPe(CarveInput& in, uint64_t size, uint64_t offset, std::string_view) {
    const uint64_t pe = in.LE32(0x3C).value_or(0), opt = pe + 24;
    const auto magic = in.LE16(opt), sections = in.LE16(pe + 6), optSize = in.LE16(pe + 20);
    const auto stored = in.LE32(opt + 64);
    if (!magic || !stored || !sections || !optSize) return false;
    constexpr uint64_t kMaxSummed = 32u << 20;
    if (*stored && size <= kMaxSummed) {
        // 16-bit little-endian words, the checksum field taken as zero,
        // carries folded back in; then the file's length added.
        std::array<std::byte, 65536> buf;
        uint32_t sum = 0;
        for (uint64_t at = 0; at < size;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - at));
            if (!in.Get(at, MutableByteSpan(buf).first(n))) return false;
            for (size_t i = 0; i < n; i += 2) {
                const uint64_t o = at + i;
                uint32_t w = std::to_integer<uint32_t>(buf[i]) | (i + 1 < n ? std::to_integer<uint32_t>(buf[i + 1]) << 8 : 0);
                if (o >= opt + 64 && o < opt + 68) w = 0;
                sum += w;
                sum = (sum & 0xFFFF) + (sum >> 16);
            }
            at += n;
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        return sum + size == *stored;
    }
    const uint64_t dirs = opt + (*magic == 0x10B ? 96 : 112);
    const uint32_t ndirs = in.LE32(dirs - 4).value_or(0);
    if (ndirs > 4) {  // the certificate table: a file offset
        const uint64_t at = in.LE32(dirs + 32).value_or(0), n = in.LE32(dirs + 36).value_or(0);
        if (offset >= at && offset < at + n) return true;
    }
    if (ndirs > 2) {  // the resources: an address, placed by the section holding it
        const uint64_t rva = in.LE32(dirs + 16).value_or(0), n = in.LE32(dirs + 20).value_or(0);
        const uint64_t table = opt + *optSize;
        for (uint32_t i = 0; n && i < *sections && i < 96; ++i) {
            const uint64_t va = in.LE32(table + 40 * i + 12).value_or(0), raw = in.LE32(table + 40 * i + 16).value_or(0);
            const uint64_t at = in.LE32(table + 40 * i + 20).value_or(0);
            if (rva < va || rva >= va + raw) continue;
            const uint64_t from = at + (rva - va);
            if (offset >= from && offset < from + n) return true;
        }
    }
    return false;
}

// --- Plain text --------------------------------------------------------------
// UTF-16 with a byte order mark, or UTF-8 (with or without one): the text
// runs to its first NUL (complete) or to the first other byte no text holds
// (partial).

namespace {
// Length of the UTF-8 sequence at `p` when it is a well-formed printable
// character (tabs and line ends count), else 0.
int Utf8Char(CarveInput& in, uint64_t p) {
    const int c = in.At(p);
    if (c < 0) return 0;
    if (c < 0x80) return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f' ? 1 : 0;
    const int n = c >= 0xF0 ? (c <= 0xF4 ? 4 : 0) : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    for (int i = 1; i < n; ++i)
        if ((in.At(p + i) & 0xC0) != 0x80) return 0;
    return n;
}
constexpr size_t kMinTextBytes = 32;

// Units of the UTF-16 character at `p` (order from the mark at 0) when it is
// one text holds, else 0: no controls but tabs and line ends, surrogates in
// pairs, no noncharacters, no private use. Random bytes after a chance mark
// break one of these within a few units; hence also the longer minimum:
// 63 characters in a row pass by chance about once in 6000 marks.
int Utf16Char(CarveInput& in, uint64_t p) {
    const bool le = in.At(0) == 0xFF;
    const auto unit = [&](uint64_t at) { return le ? in.LE16(at) : in.BE16(at); };
    const auto u = unit(p);
    if (!u) return 0;
    if (*u < 0x20) return *u == '\t' || *u == '\n' || *u == '\r' ? 1 : 0;
    if (*u >= 0xD800 && *u <= 0xDBFF) {
        const auto low = unit(p + 2);
        return low && *low >= 0xDC00 && *low <= 0xDFFF ? 2 : 0;
    }
    if (*u >= 0xDC00 && *u <= 0xF8FF) return 0;  // a lone low surrogate, private use
    if ((*u >= 0xFDD0 && *u <= 0xFDEF) || *u >= 0xFFFE) return 0;
    return 1;
}
constexpr size_t kMinUtf16Bytes = 128;
}  // namespace

bool MatchText(ByteSpan h) {
    if (HasMagic(h, 0, "\xFF\xFE") || HasMagic(h, 0, "\xFE\xFF")) {
        // Text characters only, in the order the mark names; a pair cut
        // at the end of the head is let through.
        if (h.size() < kMinTextBytes) return false;
        CarveInput in(h);
        for (uint64_t p = 2; p + 1 < h.size();) {
            const int n = Utf16Char(in, p);
            if (n == 0) return p + 4 > h.size();
            p += 2 * n;
        }
        return true;
    }
    if (h.size() < kMinTextBytes) return false;
    CarveInput in(h);
    for (uint64_t p = HasMagic(h, 0, "\xEF\xBB\xBF") ? 3 : 0; p < h.size();) {
        const int n = Utf8Char(in, p);
        if (n == 0) return p + 4 > h.size() && in.At(p) >= 0xC2;  // a character cut at the end
        p += n;
    }
    return true;
}

CarveEnd EndText(CarveInput& in, uint64_t maxBytes) {
    if (in.At(0) == 0xFF || in.At(0) == 0xFE) {
        uint64_t p = 2;
        while (p < maxBytes) {
            if (in.At(p) < 0 || in.At(p + 1) < 0) return RanOut(in, p, maxBytes);
            const int n = Utf16Char(in, p);
            if (n == 0) break;
            p += 2 * n;
        }
        if (p >= maxBytes) return RanOut(in, p, maxBytes);
        if (p < kMinUtf16Bytes) return Reject();
        return in.LE16(p) == 0 ? Complete(p) : Partial(p);
    }
    uint64_t p = 0;
    while (p < maxBytes) {
        const int n = Utf8Char(in, p);
        if (n == 0) break;
        p += n;
    }
    if (p >= maxBytes || in.At(p) < 0) return RanOut(in, p, maxBytes);
    if (p < kMinTextBytes) return Reject();
    // The slack after a file's last byte is zeros as NTFS leaves it; other
    // bytes right after text are another file's, where this one went on
    // elsewhere.
    return in.At(p) == 0 ? Complete(p) : Partial(p);
}

}  // namespace salvora::carve::rules
