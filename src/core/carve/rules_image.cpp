// SPDX-License-Identifier: GPL-3.0-or-later
// End rules of the picture formats: JPEG, PNG, GIF, BMP, TIFF and the raw
// camera formats built on TIFF.
#include <algorithm>
#include <array>
#include <vector>

#include "core/carve/crc.h"
#include "core/carve/rules.h"

namespace salvora::carve::rules {

bool Crc32Of(CarveInput& in, uint64_t from, uint64_t len, uint32_t& out) {
    std::array<std::byte, 16384> buf;
    uint32_t crc = 0;
    for (uint64_t done = 0; done < len;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), len - done));
        if (!in.Get(from + done, MutableByteSpan(buf).first(n))) return false;
        crc = Crc32Update(crc, ByteSpan(buf).first(n));
        done += n;
    }
    out = crc;
    return true;
}

// --- JPEG --------------------------------------------------------------------
// Segments: FF, marker, big-endian length (counting itself), payload. After
// SOS the entropy-coded data runs to the next marker that is not a stuffed
// FF00 or a restart marker. Thumbnails inside APP1 are inside a segment's
// length and so are skipped whole.

bool MatchJpeg(ByteSpan h) {
    return h.size() >= 4 && HasMagic(h, 0, "\xFF\xD8\xFF") && std::to_integer<uint8_t>(h[3]) >= 0xC0;
}

namespace {
bool IsSof(int c) { return c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC; }
}  // namespace

CarveEnd EndJpeg(CarveInput& in, uint64_t maxBytes) {
    uint64_t p = 2;
    bool sof = false, sos = false;
    auto broken = [&](uint64_t at) { return sos ? RanOut(in, at, maxBytes) : Reject(); };
    while (p < maxBytes) {
        if (in.At(p) != 0xFF) return in.At(p) < 0 ? RanOut(in, p, maxBytes) : broken(p);
        int c = in.At(p + 1);
        while (c == 0xFF) c = in.At(++p + 1);  // fill bytes
        if (c < 0) return RanOut(in, p, maxBytes);
        if (c == 0xD9) return sos ? Complete(p + 2) : Reject();
        if ((c >= 0xD0 && c <= 0xD7) || c == 0x01) {
            p += 2;
            continue;
        }
        if (c == 0xD8 || c == 0x00 || c < 0xC0) return broken(p);
        const auto len = in.BE16(p + 2);
        if (!len) return RanOut(in, p, maxBytes);
        if (*len < 2) return broken(p);
        const uint64_t body = p + 4, next = p + 2 + *len;
        if (IsSof(c)) {
            // Precision, height, width, components, then 3 bytes per component.
            const int precision = in.At(body), comps = in.At(body + 5);
            const auto width = in.BE16(body + 3);
            if ((precision != 8 && precision != 12 && precision != 16) || comps < 1 || comps > 4 || !width ||
                *width == 0 || *len != 8 + 3 * comps)
                return broken(p);
            sof = true;
        } else if (c == 0xDA) {
            const int comps = in.At(body);
            if (!sof || comps < 1 || comps > 4 || *len != 6 + 2 * comps) return broken(p);
            sos = true;
            // Entropy-coded data: restart markers must come in turn (D0..D7).
            uint64_t q = next;
            int expectRst = 0;
            for (;;) {
                if (q >= maxBytes) return RanOut(in, q, maxBytes);
                const int b = in.At(q);
                if (b < 0) return RanOut(in, q, maxBytes);
                if (b != 0xFF) {
                    ++q;
                    continue;
                }
                const int n = in.At(q + 1);
                if (n < 0) return RanOut(in, q, maxBytes);
                if (n == 0x00) {
                    q += 2;
                } else if (n >= 0xD0 && n <= 0xD7) {
                    if (n - 0xD0 != expectRst) return RanOut(in, q, maxBytes);
                    expectRst = (expectRst + 1) & 7;
                    q += 2;
                } else if (n == 0xFF) {
                    ++q;
                } else {
                    break;
                }
            }
            // Only tables, another scan or the end may follow a scan.
            const int m = in.At(q + 1);
            if (m != 0xD9 && m != 0xC4 && m != 0xDA && m != 0xDB && m != 0xDD && m != 0xDC && m != 0xFE &&
                !(m >= 0xE0 && m <= 0xEF))
                return RanOut(in, q, maxBytes);
            p = q;
            continue;
        }
        p = next;
    }
    return RanOut(in, p, maxBytes);
}

// --- PNG ---------------------------------------------------------------------
// Signature, then chunks: length (big-endian, at most 2^31-1), type (four
// letters), data, CRC-32 over type and data. IHDR first, IEND last.

bool MatchPng(ByteSpan h) { return HasMagic(h, 0, "\x89PNG\r\n\x1A\n"); }

CarveEnd EndPng(CarveInput& in, uint64_t maxBytes) {
    uint64_t p = 8;
    for (int chunk = 0;; ++chunk) {
        const auto len = in.BE32(p);
        if (!len) return chunk ? RanOut(in, p, maxBytes) : Reject();
        bool letters = true;
        for (int i = 4; i < 8; ++i) {
            const int c = in.At(p + i);
            letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        }
        if (!letters || *len > 0x7FFFFFFFu) return chunk ? RanOut(in, p, maxBytes) : Reject();
        if (chunk == 0 && (!in.Equals(p + 4, "IHDR") || *len != 13)) return Reject();
        const uint64_t end = p + 12 + *len;
        if (end > maxBytes) return RanOut(in, p, maxBytes);
        uint32_t crc = 0;
        const auto stored = in.BE32(p + 8 + *len);
        if (!stored || !Crc32Of(in, p + 4, 4 + uint64_t{*len}, crc)) return RanOut(in, end, maxBytes);
        // A chunk whose CRC fails holds bytes of something else: the file
        // went on in another place.
        if (crc != *stored) return chunk ? RanOut(in, p, maxBytes) : Reject();
        if (in.Equals(p + 4, "IEND")) return Complete(end);
        p = end;
    }
}

// --- GIF ---------------------------------------------------------------------
// Header and logical screen descriptor (13 bytes), global colour table, then
// blocks: 2C image (descriptor, local table, LZW code size, sub-blocks),
// 21 extension (label, sub-blocks), 3B trailer.

bool MatchGif(ByteSpan h) { return HasMagic(h, 0, "GIF87a") || HasMagic(h, 0, "GIF89a"); }

namespace {
// Skips data sub-blocks from `p`; the position after the terminator, or
// nullopt when the bytes run out.
std::optional<uint64_t> SkipSubBlocks(CarveInput& in, uint64_t p, uint64_t maxBytes) {
    for (;;) {
        const int n = in.At(p);
        if (n < 0 || p >= maxBytes) return std::nullopt;
        ++p;
        if (n == 0) return p;
        p += static_cast<unsigned>(n);
    }
}
}  // namespace

CarveEnd EndGif(CarveInput& in, uint64_t maxBytes) {
    const int flags = in.At(10);
    if (flags < 0) return Reject();
    uint64_t p = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
    int images = 0;
    for (;;) {
        const int b = in.At(p);
        if (b == 0x3B) return images ? Complete(p + 1) : Reject();
        if (b == 0x2C) {
            const int f = in.At(p + 9);
            if (f < 0) return RanOut(in, p, maxBytes);
            p += 10 + ((f & 0x80) ? 3u << ((f & 7) + 1) : 0);
            const int codeSize = in.At(p);
            if (codeSize < 0) return RanOut(in, p, maxBytes);
            if (codeSize < 2 || codeSize > 11) return images ? RanOut(in, p, maxBytes) : Reject();
            const auto after = SkipSubBlocks(in, p + 1, maxBytes);
            if (!after) return RanOut(in, in.Limit(), maxBytes);
            p = *after;
            ++images;
        } else if (b == 0x21) {
            if (in.At(p + 1) < 0) return RanOut(in, p, maxBytes);
            const auto after = SkipSubBlocks(in, p + 2, maxBytes);
            if (!after) return RanOut(in, in.Limit(), maxBytes);
            p = *after;
        } else if (b < 0) {
            return RanOut(in, p, maxBytes);
        } else {
            return images ? RanOut(in, p, maxBytes) : Reject();
        }
    }
}

// --- BMP ---------------------------------------------------------------------
// File header: "BM", file size (LE32), 4 reserved zero bytes, pixel offset;
// then the DIB header whose own size tells its version.

bool MatchBmp(ByteSpan h) {
    if (!HasMagic(h, 0, "BM")) return false;
    const auto reserved = LoadU32(h, 6), dib = LoadU32(h, 14);
    return reserved && *reserved == 0 && dib &&
           (*dib == 12 || *dib == 40 || *dib == 52 || *dib == 56 || *dib == 64 || *dib == 108 || *dib == 124);
}

CarveEnd EndBmp(CarveInput& in, uint64_t maxBytes) {
    const auto size = in.LE32(2), pixels = in.LE32(10), dib = in.LE32(14);
    if (!size || !pixels || !dib) return Reject();
    const uint64_t headers = 14 + uint64_t{*dib};
    if (*size > maxBytes || *size < headers || *pixels < headers || *pixels >= *size) return Reject();
    if (*dib >= 40) {
        const auto planes = in.LE16(26), bpp = in.LE16(28);
        const auto width = in.LE32(18);
        if (!planes || *planes != 1 || !bpp || !width || *width == 0 || static_cast<int32_t>(*width) < 0) return Reject();
        if (*bpp != 1 && *bpp != 4 && *bpp != 8 && *bpp != 16 && *bpp != 24 && *bpp != 32) return Reject();
    }
    return Complete(*size);
}

// --- TIFF and raw camera formats ---------------------------------------------
// Header: byte order ("II" little, "MM" big), 42, offset of the first IFD.
// IFD: entry count (2), entries of 12 bytes (tag, type, count, value or
// offset), offset of the next IFD. The file ends at the last byte any IFD,
// value, strip or tile occupies.

bool MatchTiff(ByteSpan h) { return HasMagic(h, 0, "II*\0") || HasMagic(h, 0, "MM\0*"); }

namespace {

// Bounds on what one file may hold: no camera or scanner writes more.
constexpr int kMaxIfds = 64;
constexpr uint32_t kMaxIfdEntries = 1024;
constexpr uint32_t kMaxOffsets = 1u << 16;

class TiffWalk {
public:
    TiffWalk(CarveInput& in, bool big) : m_in(in), m_big(big) {}
    std::optional<uint16_t> U16(uint64_t o) { return m_big ? m_in.BE16(o) : m_in.LE16(o); }
    std::optional<uint32_t> U32(uint64_t o) { return m_big ? m_in.BE32(o) : m_in.LE32(o); }
    // Value of an entry as a list of offsets or counts (SHORT or LONG).
    bool Values(uint64_t entry, std::vector<uint32_t>& out) {
        const auto type = U16(entry + 2);
        const auto count = U32(entry + 4);
        if (!type || !count || (*type != 3 && *type != 4) || *count > kMaxOffsets) return false;
        const uint32_t width = *type == 3 ? 2 : 4;
        uint64_t at = entry + 8;
        if (uint64_t{*count} * width > 4) {
            const auto off = U32(entry + 8);
            if (!off) return false;
            at = *off;
        }
        out.clear();
        for (uint32_t i = 0; i < *count; ++i) {
            const auto v = width == 2 ? std::optional<uint32_t>(U16(at + uint64_t{i} * 2)) : U32(at + uint64_t{i} * 4);
            if (!v) return false;
            out.push_back(*v);
        }
        return true;
    }

    CarveInput& m_in;
    bool m_big;
};

uint32_t TypeWidth(uint16_t type) {
    static constexpr uint8_t kWidth[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof(kWidth) ? kWidth[type] : 0;
}

}  // namespace

namespace {
// The end of a TIFF; with `starts`, also where each IFD, tag value, strip,
// tile and thumbnail it names begins.
CarveEnd TiffEnd(CarveInput& in, uint64_t maxBytes, std::vector<uint64_t>* starts) {
    const bool big = in.At(0) == 'M';
    TiffWalk w(in, big);
    const auto first = w.U32(4);
    if (!first || *first < 8) return Reject();
    uint64_t end = 8;
    std::vector<uint64_t> todo{*first};
    std::vector<uint32_t> offs, counts;
    std::string_view ext;
    bool dng = false;
    int ifds = 0;
    auto extend = [&](uint64_t from, uint64_t len) {
        end = std::max(end, from + len);
        if (starts) starts->push_back(from);
    };
    while (!todo.empty() && ifds < kMaxIfds) {
        const uint64_t ifd = todo.back();
        todo.pop_back();
        const auto n = w.U16(ifd);
        if (!n || *n == 0 || *n > kMaxIfdEntries) {
            if (ifds == 0) return Reject();
            continue;
        }
        ++ifds;
        extend(ifd, 2 + 12u * *n + 4);
        struct Pair { uint16_t offTag, lenTag; uint64_t offEntry = 0, lenEntry = 0; };
        Pair pairs[] = {{273, 279}, {324, 325}, {513, 514}};
        uint16_t lastTag = 0;
        for (uint32_t i = 0; i < *n; ++i) {
            const uint64_t e = ifd + 2 + 12 * i;
            const auto tag = w.U16(e), type = w.U16(e + 2);
            const auto count = w.U32(e + 4), value = w.U32(e + 8);
            if (!tag || !type || !count || !value) return RanOut(in, e, maxBytes);
            const uint32_t width = TypeWidth(*type);
            // Entries are sorted by tag and have known types in any TIFF a
            // camera or program writes; junk that starts like one has neither.
            if (width == 0 || (i && *tag <= lastTag)) {
                if (ifds == 1 && i < 2) return Reject();
                break;
            }
            lastTag = *tag;
            const uint64_t bytes = uint64_t{*count} * width;
            if (bytes > 4) extend(*value, bytes);
            for (Pair& p : pairs) {
                if (*tag == p.offTag) p.offEntry = e;
                if (*tag == p.lenTag) p.lenEntry = e;
            }
            if (*tag == 330 || *tag == 34665 || *tag == 34853) {  // SubIFDs, Exif, GPS
                if (w.Values(e, offs))
                    for (uint32_t o : offs) todo.push_back(o);
            }
            if (*tag == 50706) dng = true;  // DNGVersion
            if (*tag == 271 && ext.empty() && bytes > 4) {  // Make
                if (in.Equals(*value, "NIKON")) ext = "nef";
                else if (in.Equals(*value, "SONY")) ext = "arw";
            }
        }
        for (const Pair& p : pairs) {
            if (!p.offEntry || !p.lenEntry) continue;
            if (!w.Values(p.offEntry, offs) || !w.Values(p.lenEntry, counts) || offs.size() != counts.size())
                continue;
            if (p.offTag == 513) {  // JPEG thumbnail: one offset and one length, as LONGs
                extend(offs[0], counts[0]);
                continue;
            }
            for (size_t i = 0; i < offs.size(); ++i) extend(offs[i], counts[i]);
        }
        const auto next = w.U32(ifd + 2 + 12u * *n);
        if (next && *next) todo.push_back(*next);
    }
    if (in.Equals(8, "CR")) ext = "cr2";
    if (dng) ext = "dng";
    if (end > maxBytes) return Reject();
    return Complete(end, ext);
}
}  // namespace

CarveEnd EndTiff(CarveInput& in, uint64_t maxBytes) { return TiffEnd(in, maxBytes, nullptr); }

// Inside a TIFF: whatever its IFDs point at may be a whole file (a raw
// camera file's JPEG previews are strips or thumbnails of their own).
bool HoldsTiff(CarveInput& in, uint64_t size, uint64_t offset, std::string_view) {
    std::vector<uint64_t> starts;
    TiffEnd(in, size, &starts);
    return std::find(starts.begin(), starts.end(), offset) != starts.end();
}

}  // namespace salvora::carve::rules
