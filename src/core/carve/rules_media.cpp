// SPDX-License-Identifier: GPL-3.0-or-later
// End rules of sound and video: MP3, ISO media (MP4, MOV, M4A, 3GP), RIFF
// (AVI, WAV, WEBP), FLAC, Ogg, Matroska/WebM.
#include <algorithm>
#include <array>
#include <set>

#include "core/carve/crc.h"
#include "core/carve/rules.h"

namespace salvora::carve::rules {

// --- MP3 ---------------------------------------------------------------------
// An optional ID3v2 tag ("ID3", version, flags, size as four 7-bit bytes,
// a 10-byte footer where flag 0x10 says so), then MPEG audio frames one
// after the other, each as long as its header's bit rate, sample rate and
// padding make it; an optional 128-byte ID3v1 tag ("TAG") at the end.

namespace {

struct MpegFrame {
    int version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;    // 1..3
    int rate = 0;
    uint32_t length = 0;
};

std::optional<MpegFrame> ParseFrame(uint32_t h) {
    if ((h & 0xFFE00000u) != 0xFFE00000u) return std::nullopt;
    const int version = (h >> 19) & 3, layerBits = (h >> 17) & 3, brIndex = (h >> 12) & 15, srIndex = (h >> 10) & 3;
    const int pad = (h >> 9) & 1;
    if (version == 1 || layerBits == 0 || brIndex == 0 || brIndex == 15 || srIndex == 3) return std::nullopt;
    const int layer = 4 - layerBits;
    static constexpr int kRates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    static constexpr int kV1[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static constexpr int kV2[2][15] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    const int rate = kRates[version == 3 ? 2 : version == 2 ? 1 : 0][srIndex];
    const int kbps = version == 3 ? kV1[layer - 1][brIndex] : kV2[layer == 1 ? 0 : 1][brIndex];
    MpegFrame f{version, layer, rate, 0};
    if (layer == 1) f.length = static_cast<uint32_t>((12 * kbps * 1000 / rate + pad) * 4);
    else if (layer == 3 && version != 3) f.length = static_cast<uint32_t>(72 * kbps * 1000 / rate + pad);
    else f.length = static_cast<uint32_t>(144 * kbps * 1000 / rate + pad);
    return f.length >= 24 ? std::optional(f) : std::nullopt;
}

// Frames in a row that make an MP3 without a tag: two bytes FF Ex occur
// in any data, a chain of this many consistent frames does not by chance.
constexpr int kMinUntaggedFrames = 8;
constexpr int kMinTaggedFrames = 2;
constexpr uint32_t kMaxApeTag = 16u << 20;

// A file ends at `p`: at a sector's end, or where the free space ends, or
// with the rest of its last sector zero (up to 64 bytes of it are looked at).
bool EndsInSlack(CarveInput& in, uint64_t p) {
    constexpr uint64_t kSector = 512;
    const uint64_t sectorEnd = (p / kSector + 1) * kSector;
    if (p % kSector == 0 || p >= in.Limit()) return true;
    const uint64_t to = std::min({sectorEnd, p + 64, in.Limit()});
    for (uint64_t i = p; i < to; ++i)
        if (in.At(i) != 0) return false;
    return true;
}

}  // namespace

bool MatchMp3(ByteSpan h) {
    if (HasMagic(h, 0, "ID3")) {
        return h.size() >= 10 && std::to_integer<uint8_t>(h[3]) >= 2 && std::to_integer<uint8_t>(h[3]) <= 4 &&
               ((std::to_integer<uint8_t>(h[6]) | std::to_integer<uint8_t>(h[7]) | std::to_integer<uint8_t>(h[8]) |
                 std::to_integer<uint8_t>(h[9])) & 0x80) == 0;
    }
    const auto b = LoadU32(h, 0);
    return b && ParseFrame(__builtin_bswap32(*b)).has_value();
}

CarveEnd EndMp3(CarveInput& in, uint64_t maxBytes) {
    uint64_t p = 0;
    const bool tagged = in.Equals(0, "ID3");
    if (tagged) {
        uint32_t size = 0;
        for (int i = 6; i < 10; ++i) size = (size << 7) | static_cast<uint32_t>(in.At(i) & 0x7F);
        p = 10 + uint64_t{size} + ((in.At(5) & 0x10) ? 10 : 0);
        // Some writers pad the tag with more zeros than its size says.
        for (int n = 0; in.At(p) == 0 && n < 65536; ++n) ++p;
    }
    std::optional<MpegFrame> first;
    int frames = 0;
    while (p < maxBytes) {
        const auto h = in.BE32(p);
        if (!h) return frames >= kMinTaggedFrames ? RanOut(in, p, maxBytes) : Reject();
        const auto f = ParseFrame(*h);
        if (!f || (first && (f->version != first->version || f->layer != first->layer || f->rate != first->rate))) break;
        if (!first) first = f;
        if (p + f->length > in.Limit()) return frames >= kMinTaggedFrames ? RanOut(in, p, maxBytes) : Reject();
        p += f->length;
        ++frames;
    }
    if (frames < (tagged ? kMinTaggedFrames : kMinUntaggedFrames)) return Reject();
    // Tags after the frames: APEv2 (its header, items and footer; the size
    // counts the items and the footer), then ID3v1.
    if (in.Equals(p, "APETAGEX")) {
        const auto size = in.LE32(p + 12);
        if (size && *size >= 32 && *size <= kMaxApeTag && in.Equals(p + *size, "APETAGEX")) p += 32 + uint64_t{*size};
    }
    if (in.Equals(p, "TAG")) p += 128;
    if (p > maxBytes) return RanOut(in, p, maxBytes);
    // Nothing checks a frame's own bytes: the last frame is the file's only
    // where what follows it looks like a file's end (the rest of the sector
    // left zero, or a sector's end). A chain that runs into bytes written
    // since (another file in the next cluster) is partial there, and that
    // cluster is looked at again.
    if (!EndsInSlack(in, p)) return Partial(p);
    return Complete(p);
}

// --- ISO base media (MP4, MOV, M4A, 3GP) -------------------------------------
// Boxes of a big-endian size (1: a 64-bit size follows the type; 0: up to
// the end of the file) and a four-character type, "ftyp" first. The file
// ends where no box of the top level follows.

namespace {
bool TopLevelBox(CarveInput& in, uint64_t p) {
    static constexpr std::string_view kTypes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "meta",
                                                  "pdin", "moof", "mfra", "styp", "sidx", "ssix", "prft", "pnot",
                                                  "udta", "junk", "emsg", "PICT", "jP  "};
    for (std::string_view t : kTypes)
        if (in.Equals(p + 4, t)) return true;
    return false;
}
}  // namespace

bool MatchIsoMedia(ByteSpan h) {
    const auto size = h.size() >= 8 ? std::optional<uint32_t>(__builtin_bswap32(*LoadU32(h, 0))) : std::nullopt;
    return size && *size >= 16 && *size <= 4096 && HasMagic(h, 4, "ftyp");
}

CarveEnd EndIsoMedia(CarveInput& in, uint64_t maxBytes) {
    std::string_view ext;
    if (in.Equals(8, "qt  ")) ext = "mov";
    else if (in.Equals(8, "M4A ") || in.Equals(8, "M4B ")) ext = "m4a";
    else if (in.Equals(8, "3gp") || in.Equals(8, "3g2")) ext = "3gp";
    uint64_t p = 0;
    bool moov = false, mdat = false;
    while (p < maxBytes) {
        if (!TopLevelBox(in, p)) break;
        const auto size32 = in.BE32(p);
        if (!size32) return RanOut(in, p, maxBytes, ext);
        uint64_t size = *size32;
        if (size == 1) {
            const auto big = in.BE64(p + 8);
            if (!big) return RanOut(in, p, maxBytes, ext);
            size = *big;
            if (size < 16) break;
        } else if (size == 0) {
            return RanOut(in, in.Limit(), maxBytes, ext);  // up to the end of the file: not known here
        } else if (size < 8) {
            break;
        }
        moov = moov || in.Equals(p + 4, "moov") || in.Equals(p + 4, "moof");
        mdat = mdat || in.Equals(p + 4, "mdat");
        if (size > maxBytes - p) return RanOut(in, maxBytes, maxBytes, ext);
        p += size;
    }
    if (p == 0) return Reject();
    if (!moov || !mdat) return p > in.Limit() ? RanOut(in, p, maxBytes, ext) : Partial(p, ext);
    if (p > in.Limit()) return RanOut(in, p, maxBytes, ext);
    return Complete(p, ext);
}

// Inside an ISO media file: a box's own start, anything in boxes other than
// the media data (cover art lives in moov's metadata), and in the media data
// what the tracks' codecs store as whole files: a picture per sample for
// Motion JPEG or PNG tracks, MPEG audio frames for MP3 tracks. Media data
// followed by another box of the file is held whole: the structure goes on
// after it.
bool HoldsIsoMedia(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt) {
    uint64_t p = 0, moovAt = 0, moovSize = 0;
    while (p < size) {
        if (p == offset) return true;
        const auto size32 = in.BE32(p);
        if (!size32 || !TopLevelBox(in, p)) return false;
        uint64_t box = *size32;
        if (box == 1) box = in.BE64(p + 8).value_or(0);
        else if (box == 0) box = size - p;
        if (box < 8 || box > size - p) return false;
        if (in.Equals(p + 4, "moov")) moovAt = p, moovSize = box;
        if (offset < p + box) {
            if (!in.Equals(p + 4, "mdat")) return true;
            if (p + box < size) return TopLevelBox(in, p + box);
            // Sample entry types of the codecs whose samples are such files.
            static constexpr std::pair<std::string_view, std::string_view> kCodecs[] = {
                {"jpg", "jpeg"}, {"jpg", "mjpa"}, {"jpg", "mjpb"}, {"jpg", "AVDJ"}, {"png", "png "},
                {"mp3", ".mp3"}, {"mp3", std::string_view("ms\0\x55", 4)}};
            constexpr uint64_t kMaxMoov = 64u << 20;
            if (moovSize == 0 || moovSize > kMaxMoov) return moovSize > kMaxMoov;
            for (const auto& [ext, codec] : kCodecs)
                if (ext == innerExt && in.Find(codec, moovAt, moovAt + moovSize)) return true;
            return false;
        }
        p += box;
    }
    return true;
}

// --- RIFF (AVI, WAV, WEBP) ---------------------------------------------------
// "RIFF", size of what follows (LE32), form type, chunks. An AVI over 1 GiB
// goes on in further "RIFF....AVIX" lists right after the first.

bool MatchRiff(ByteSpan h) {
    return HasMagic(h, 0, "RIFF") && (HasMagic(h, 8, "AVI ") || HasMagic(h, 8, "WAVE") || HasMagic(h, 8, "WEBP"));
}

CarveEnd EndRiff(CarveInput& in, uint64_t maxBytes) {
    const std::string_view ext = in.Equals(8, "AVI ") ? "avi" : in.Equals(8, "WAVE") ? "wav" : "webp";
    const auto size = in.LE32(4), first = in.LE32(16);
    if (!size || !first || *size < 12 || *first > *size) return Reject();
    for (int i = 12; i < 16; ++i)
        if (in.At(i) < 0x20 || in.At(i) > 0x7E) return Reject();
    uint64_t end = 8 + uint64_t{*size} + (*size & 1);
    while (ext == "avi" && in.Equals(end, "RIFF") && in.Equals(end + 8, "AVIX")) {
        const auto more = in.LE32(end + 4);
        if (!more) break;
        end += 8 + uint64_t{*more} + (*more & 1);
    }
    if (end > maxBytes) return Reject();
    return Complete(end, ext);
}

// Inside a RIFF file: the chunks from the first on, into lists. The bytes of
// a chunk are held where the next chunk's header follows them (a Motion
// JPEG frame in an AVI), or where the chunk is the last and of a kind that
// carries whole files: metadata, an AVI's frames, a WAV's MPEG audio. Sound
// samples and a WEBP's coded picture hold none.
namespace {
bool RiffChunkHeader(CarveInput& in, uint64_t p, uint64_t end) {
    for (int i = 0; i < 4; ++i)
        if (in.At(p + i) < 0x20 || in.At(p + i) > 0x7E) return false;
    const auto n = in.LE32(p + 4);
    return n && p + 8 + *n <= end;
}
}  // namespace

bool HoldsRiff(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt) {
    const uint64_t end = std::min<uint64_t>(size, 8 + uint64_t{in.LE32(4).value_or(0)});
    if (offset >= end) return true;  // an AVI's further RIFF lists
    const bool wave = in.Equals(8, "WAVE");
    int wavFormat = -1;
    uint64_t p = 12;
    for (int chunks = 0; p + 8 <= end && chunks < (1 << 20); ++chunks) {
        if (p == offset) return true;
        if (!RiffChunkHeader(in, p, end)) return false;
        const uint64_t n = in.LE32(p + 4).value_or(0);
        const uint64_t next = p + 8 + n + (n & 1);
        if (in.Equals(p, "fmt ")) wavFormat = in.LE16(p + 8).value_or(0);
        if (offset >= next) {
            p = next;
            continue;
        }
        if (in.Equals(p, "LIST") && offset >= p + 12) {  // into the list
            p += 12;
            continue;
        }
        if (next + 8 <= end) return RiffChunkHeader(in, next, end);
        if (in.Equals(p, "data") && wave) return innerExt == "mp3" && (wavFormat == 0x50 || wavFormat == 0x55);
        return !(in.Equals(p, "data") || in.Equals(p, "VP8 ") || in.Equals(p, "VP8L") || in.Equals(p, "ALPH") ||
                 in.Equals(p, "idx1"));
    }
    return p == offset;
}

// --- FLAC --------------------------------------------------------------------
// "fLaC", metadata blocks (type and last flag, 24-bit length; STREAMINFO
// first, with the total samples), then frames: a sync code 11111111111110,
// a header closed by a CRC-8, and a CRC-16 over the whole frame at its end.
// Frames are followed one by one until the stream's samples are all there.

namespace {

// The header of a frame at `p`: its block size, or 0 when the bytes there
// are no frame header.
uint32_t FlacFrameHeader(CarveInput& in, uint64_t p, uint64_t& headerEnd) {
    const auto sync = in.BE16(p);
    if (!sync || (*sync & 0xFFFE) != 0xFFF8) return 0;
    const int b2 = in.At(p + 2), b3 = in.At(p + 3);
    if (b2 < 0 || b3 < 0 || (b3 & 1) || (b2 >> 4) == 0 || (b2 & 15) == 15 || (b3 >> 4) > 10 || ((b3 >> 1) & 7) == 3 ||
        ((b3 >> 1) & 7) == 7)
        return 0;
    uint64_t q = p + 4;
    const int lead = in.At(q);
    if (lead < 0 || lead == 0xFF || (lead & 0xC0) == 0x80) return 0;
    int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : lead < 0xFE ? 5 : 6;
    q += 1 + more;
    const int bsCode = b2 >> 4, srCode = b2 & 15;
    uint32_t block = 0;
    if (bsCode == 1) block = 192;
    else if (bsCode <= 5) block = 576u << (bsCode - 2);
    else if (bsCode == 6) block = static_cast<uint32_t>(in.At(q++)) + 1;
    else if (bsCode == 7) {
        block = static_cast<uint32_t>(in.BE16(q).value_or(0)) + 1;
        q += 2;
    } else block = 256u << (bsCode - 8);
    if (srCode == 12) q += 1;
    else if (srCode == 13 || srCode == 14) q += 2;
    std::array<std::byte, 24> hdr;
    if (q - p > hdr.size() || !in.Get(p, MutableByteSpan(hdr).first(static_cast<size_t>(q - p)))) return 0;
    const int crc = in.At(q);
    if (crc < 0 || Crc8Update(0, ByteSpan(hdr).first(static_cast<size_t>(q - p))) != crc) return 0;
    headerEnd = q + 1;
    return block;
}

// The longest frame looked for: FLAC's own limit is 2^24 bytes, far above
// what encoders write.
constexpr uint64_t kMaxFlacFrame = 1u << 24;

}  // namespace

bool MatchFlac(ByteSpan h) {
    return HasMagic(h, 0, "fLaC") && h.size() > 8 && (std::to_integer<uint8_t>(h[4]) & 0x7F) == 0 &&
           HasMagic(h, 5, std::string_view("\0\0\x22", 3));
}

CarveEnd EndFlac(CarveInput& in, uint64_t maxBytes) {
    uint64_t p = 4;
    for (int blocks = 0;; ++blocks) {
        const int type = in.At(p);
        const auto len = in.BE32(p);
        if (type < 0 || !len) return blocks ? RanOut(in, p, maxBytes) : Reject();
        if ((type & 0x7F) == 127) return Reject();
        p += 4 + (*len & 0xFFFFFF);
        if (type & 0x80) break;
        if (blocks > 1024) return Reject();
    }
    // STREAMINFO: total samples are the low 36 bits of bytes 13..17 of its body.
    const int hi = in.At(8 + 13);
    const auto lo = in.BE32(8 + 14);
    if (hi < 0 || !lo) return Reject();
    const uint64_t total = (uint64_t(hi & 0x0F) << 32) | *lo;
    uint64_t samples = 0;
    int frames = 0;
    while (p < maxBytes) {
        uint64_t body = 0;
        const uint32_t block = FlacFrameHeader(in, p, body);
        if (block == 0) {
            if (frames && total == 0) return Complete(p);
            return frames ? RanOut(in, p, maxBytes) : Reject();
        }
        samples += block;
        const bool last = total && samples >= total;
        // The frame ends where the CRC-16 of everything before two bytes
        // equals those two bytes, and another frame (or, for the last, the
        // end) follows.
        uint16_t crc = 0;
        std::array<std::byte, 1> b;
        uint64_t q = p;
        for (; q < body; ++q) {
            if (!in.Get(q, b)) return RanOut(in, p, maxBytes);
            crc = Crc16Update(crc, b);
        }
        std::optional<uint64_t> end;
        for (; q < p + kMaxFlacFrame && q < maxBytes; ++q) {
            const auto stored = in.BE16(q);
            if (!stored) return RanOut(in, p, maxBytes);
            uint64_t dummy = 0;
            if (*stored == crc && (last || FlacFrameHeader(in, q + 2, dummy))) {
                end = q + 2;
                break;
            }
            if (!in.Get(q, b)) return RanOut(in, p, maxBytes);
            crc = Crc16Update(crc, b);
        }
        if (!end) return RanOut(in, p, maxBytes);
        p = *end;
        ++frames;
        if (last) return Complete(p);
    }
    return RanOut(in, p, maxBytes);
}

// --- Ogg ---------------------------------------------------------------------
// Pages: "OggS", version 0, flags (1 continued, 2 first page of a stream,
// 4 last page), granule, serial, sequence, CRC, segment count and table,
// then the segments. Each page's CRC is checked; the file ends with the
// last page of every stream that began in it.

bool MatchOgg(ByteSpan h) {
    return HasMagic(h, 0, std::string_view("OggS\0", 5)) && h.size() > 5 && (std::to_integer<uint8_t>(h[5]) & 2);
}

CarveEnd EndOgg(CarveInput& in, uint64_t maxBytes) {
    std::string_view ext = "ogg";
    if (in.At(26) >= 1 && in.Equals(28, "OpusHead")) ext = "opus";
    else if (in.Equals(28, "\x80theora")) ext = "ogv";
    std::set<uint32_t> open;
    uint64_t p = 0;
    std::array<std::byte, 27 + 255 + 255 * 255> page;
    for (int pages = 0; p < maxBytes; ++pages) {
        auto broken = [&] { return pages ? RanOut(in, p, maxBytes, ext) : Reject(); };
        if (!in.Equals(p, std::string_view("OggS\0", 5))) return broken();
        const int nseg = in.At(p + 26);
        if (nseg < 0) return RanOut(in, p, maxBytes, ext);
        size_t len = 27 + static_cast<size_t>(nseg);
        for (int i = 0; i < nseg; ++i) len += static_cast<size_t>(std::max(0, in.At(p + 27 + i)));
        if (!in.Get(p, MutableByteSpan(page).first(len))) return RanOut(in, p, maxBytes, ext);
        const uint32_t stored = LoadU32(page, 22).value_or(0);
        for (int i = 22; i < 26; ++i) page[i] = std::byte{0};
        if (OggCrcUpdate(0, ByteSpan(page).first(len)) != stored) return broken();
        const int flags = std::to_integer<int>(page[5]);
        const uint32_t serial = LoadU32(page, 14).value_or(0);
        if (flags & 2) open.insert(serial);
        if (flags & 4) open.erase(serial);
        p += len;
        if (open.empty()) return Complete(p, ext);
    }
    return RanOut(in, p, maxBytes, ext);
}

// --- Matroska / WebM (EBML) --------------------------------------------------
// Elements: an ID (a variable-length integer kept with its marker bits), a
// size (a variable-length integer without them; all ones: unknown), data.
// The EBML header names the document type; the Segment that follows holds
// everything else and its size ends the file.

namespace {
std::optional<uint64_t> EbmlVint(CarveInput& in, uint64_t& p, bool keepMarker, bool* unknown = nullptr) {
    const int first = in.At(p);
    if (first <= 0) return std::nullopt;
    const int len = __builtin_clz(static_cast<unsigned>(first)) - 23;  // 1..8
    uint64_t v = keepMarker ? uint64_t(first) : uint64_t(first & (0xFF >> len));
    bool ones = (first & (0xFF >> len)) == (0xFF >> len);
    for (int i = 1; i < len; ++i) {
        const int b = in.At(p + i);
        if (b < 0) return std::nullopt;
        v = (v << 8) | uint64_t(b);
        ones = ones && b == 0xFF;
    }
    if (unknown) *unknown = ones;
    p += len;
    return v;
}
}  // namespace

bool MatchEbml(ByteSpan h) { return HasMagic(h, 0, "\x1A\x45\xDF\xA3"); }

CarveEnd EndEbml(CarveInput& in, uint64_t maxBytes) {
    uint64_t p = 4;
    const auto hsize = EbmlVint(in, p, false);
    if (!hsize || *hsize > 4096) return Reject();
    const uint64_t body = p, headerEnd = p + *hsize;
    std::string_view ext;
    if (in.Find("webm", body, headerEnd)) ext = "webm";
    else if (in.Find("matroska", body, headerEnd)) ext = "mkv";
    else return Reject();
    p = headerEnd;
    const auto id = EbmlVint(in, p, true);
    if (!id || *id != 0x18538067) return Reject();
    bool unknown = false;
    const auto size = EbmlVint(in, p, false, &unknown);
    if (!size) return RanOut(in, p, maxBytes, ext);
    if (!unknown) {
        if (*size > maxBytes - p) return Reject();
        return Complete(p + *size, ext);
    }
    // A segment of unknown size (written live): its top-level children,
    // each of known size, as far as they go.
    static constexpr uint64_t kChildren[] = {0x114D9B74, 0x1549A966, 0x1654AE6B, 0x1F43B675, 0x1C53BB6B,
                                             0x1043A770, 0x1254C367, 0x1941A469, 0xEC,       0xBF};
    while (p < maxBytes) {
        uint64_t q = p;
        const auto child = EbmlVint(in, q, true);
        if (!child || std::find(std::begin(kChildren), std::end(kChildren), *child) == std::end(kChildren))
            return Complete(p, ext);
        bool childUnknown = false;
        const auto n = EbmlVint(in, q, false, &childUnknown);
        if (!n || childUnknown) return RanOut(in, p, maxBytes, ext);
        if (*n > maxBytes - q) return RanOut(in, maxBytes, maxBytes, ext);
        p = q + *n;
    }
    return RanOut(in, p, maxBytes, ext);
}

// Inside a Matroska file: the Segment's children from the first on. A
// child's bytes are held where the next child follows them, in attachments
// (whole files by design), and in the last cluster where a track's codec
// stores such files (Motion JPEG frames, MPEG audio).
bool HoldsEbml(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt) {
    uint64_t p = 4;
    const auto hsize = EbmlVint(in, p, false);
    if (!hsize) return false;
    p += *hsize;
    const auto id = EbmlVint(in, p, true);
    bool unknown = false;
    if (!id || !EbmlVint(in, p, false, &unknown)) return false;
    static constexpr uint64_t kChildren[] = {0x114D9B74, 0x1549A966, 0x1654AE6B, 0x1F43B675, 0x1C53BB6B,
                                             0x1043A770, 0x1254C367, 0x1941A469, 0xEC,       0xBF};
    auto isChild = [&](uint64_t at) {
        uint64_t q = at;
        const auto c = EbmlVint(in, q, true);
        return c && std::find(std::begin(kChildren), std::end(kChildren), *c) != std::end(kChildren);
    };
    uint64_t tracksAt = 0, tracksEnd = 0;
    for (int children = 0; p < size && children < (1 << 20); ++children) {
        if (p == offset) return true;
        uint64_t q = p;
        const auto child = EbmlVint(in, q, true);
        if (!child || !isChild(p)) return false;
        bool childUnknown = false;
        const auto n = EbmlVint(in, q, false, &childUnknown);
        if (!n) return false;
        if (childUnknown) return true;  // written live: no end to check against
        if (q > size || *n > size - q) return false;
        const uint64_t next = q + *n;
        if (*child == 0x1654AE6B) tracksAt = q, tracksEnd = next;
        if (offset < next) {
            if (*child == 0x1941A469) return true;  // attachments
            if (next < size) return isChild(next);
            if (*child != 0x1F43B675) return false;
            const std::string_view codec = innerExt == "jpg" ? "V_MJPEG" : innerExt == "mp3" ? "A_MPEG/L3" : "";
            return !codec.empty() && tracksEnd && in.Find(codec, tracksAt, tracksEnd);
        }
        p = next;
    }
    return true;
}

}  // namespace salvora::carve::rules
