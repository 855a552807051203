// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/volume_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/common/bytes.h"
#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/scan/data_stream.h"

namespace salvora::ntfs {
namespace {

// Bytes read per call: a failing read loses this much of the bitmap at most,
// and no single buffer the source fills is larger.
constexpr uint64_t kReadChunk = 1u << 20;

// The byte at lcn/8 comes first, so bit k of the word is cluster lcn + k. FindBit and CountSet
// rely on this.
uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);  // little-endian hosts only (bytes.h asserts it)
    return v;
}

// Sorted, merged, clipped to [0, limit).
std::vector<ClusterExtent> Normalise(std::vector<ClusterExtent> v, uint64_t limit) {
    std::vector<ClusterExtent> out;
    std::sort(v.begin(), v.end(), [](const ClusterExtent& a, const ClusterExtent& b) { return a.lcn < b.lcn; });
    for (const ClusterExtent& e : v) {
        if (e.lcn >= limit || e.length == 0) continue;
        const uint64_t end = std::min(limit, CheckedAdd(e.lcn, e.length).value_or(UINT64_MAX));
        if (!out.empty() && e.lcn <= out.back().lcn + out.back().length) {
            out.back().length = std::max(out.back().lcn + out.back().length, end) - out.back().lcn;
        } else {
            out.push_back({e.lcn, end - e.lcn});
        }
    }
    return out;
}

}  // namespace

// m_covered is the number of clusters this bitmap can answer for: the smaller of 8 × bytes and the
// volume size. The unknown extents are normalised to that span, so State and Count can
// binary-search them.
VolumeBitmap::VolumeBitmap(std::vector<uint8_t> bytes, uint64_t volumeClusters, std::vector<ClusterExtent> unknown)
    : m_bytes(std::move(bytes)), m_volumeClusters(volumeClusters) {
    const uint64_t bits = CheckedMul(m_bytes.size(), 8).value_or(UINT64_MAX);
    m_covered = std::min(bits, volumeClusters);
    m_unknown = Normalise(std::move(unknown), m_covered);
}

// Returns the first cluster in [lcn, end) whose bit equals `set`, or end. It scans a 64-bit word
// when lcn is word-aligned and at least 64 clusters remain, so any hit countr_zero finds lies
// below end. Otherwise it skips a whole byte of the wrong kind, and failing that tests one bit.
uint64_t VolumeBitmap::FindBit(uint64_t lcn, uint64_t end, bool set) const {
    const uint8_t skip = set ? 0x00 : 0xFF;  // a byte with no bit of the kind looked for
    while (lcn < end) {
        if ((lcn & 63) == 0 && end - lcn >= 64 && (lcn >> 3) + 8 <= m_bytes.size()) {
            const uint64_t w = Load64(&m_bytes[lcn >> 3]);
            const uint64_t hits = set ? w : ~w;
            if (hits == 0) {
                lcn += 64;
                continue;
            }
            return lcn + static_cast<uint64_t>(std::countr_zero(hits));
        }
        if ((lcn & 7) == 0 && end - lcn >= 8 && m_bytes[lcn >> 3] == skip) {
            lcn += 8;
            continue;
        }
        if (Bit(lcn) == set) return lcn;
        ++lcn;
    }
    return end;
}

// Counts bits one by one up to a 64-bit boundary, then whole words while they fit inside m_bytes.
// A word that would read past the buffer stops the fast loop, and the tail is counted bit by bit.
uint64_t VolumeBitmap::CountSet(uint64_t lcn, uint64_t length) const {
    uint64_t n = 0;
    const uint64_t end = lcn + length;
    while (lcn < end && (lcn & 63) != 0) n += Bit(lcn++);
    for (; end - lcn >= 64 && lcn < end; lcn += 64) {
        if ((lcn >> 3) + 8 > m_bytes.size()) break;
        n += static_cast<uint64_t>(std::popcount(Load64(&m_bytes[lcn >> 3])));
    }
    while (lcn < end) n += Bit(lcn++);
    return n;
}

// Anything at or past m_covered is Unknown. Otherwise the last unknown extent starting at or
// before lcn decides whether lcn falls in one, which needs m_unknown sorted and merged.
ClusterState VolumeBitmap::State(uint64_t lcn) const {
    if (lcn >= m_covered) return ClusterState::Unknown;
    auto it = std::upper_bound(m_unknown.begin(), m_unknown.end(), lcn,
                               [](uint64_t v, const ClusterExtent& e) { return v < e.lcn; });
    if (it != m_unknown.begin() && lcn < std::prev(it)->lcn + std::prev(it)->length) return ClusterState::Unknown;
    return Bit(lcn) ? ClusterState::Allocated : ClusterState::Free;
}

// Splits [lcn, lcn + length) into allocated, free and unknown. Everything past m_covered is
// unknown. Example: covered 1000, lcn 990, length 20 gives 10 unknown up front; with lcn 1200, all
// `length` clusters are unknown.
ClusterCount VolumeBitmap::Count(uint64_t lcn, uint64_t length) const {
    ClusterCount c;
    // No volume reaches 2^64 clusters: a range that would is cut there, all unknown beyond.
    length = std::min(length, UINT64_MAX - lcn);
    const uint64_t end = lcn + length;
    const uint64_t knownEnd = std::min(end, m_covered);
    c.unknown = end - std::max(lcn, knownEnd);
    uint64_t pos = lcn;
    auto it = std::upper_bound(m_unknown.begin(), m_unknown.end(), pos,
                               [](uint64_t v, const ClusterExtent& e) { return v < e.lcn; });
    // Steps back to the extent that may already contain pos.
    if (it != m_unknown.begin()) --it;
    while (pos < knownEnd) {
        while (it != m_unknown.end() && it->lcn + it->length <= pos) ++it;
        // Bits from pos up to the next unknown extent, or up to knownEnd, are counted as allocated
        // or free.
        const uint64_t gapStart = it == m_unknown.end() ? knownEnd : std::min(knownEnd, std::max(pos, it->lcn));
        if (gapStart > pos) {
            const uint64_t set = CountSet(pos, gapStart - pos);
            c.allocated += set;
            c.free += gapStart - pos - set;
            pos = gapStart;
        }
        if (pos >= knownEnd) break;
        // `it` is never end here: with no extent left, gapStart was knownEnd and the loop broke.
        const uint64_t gapEnd = std::min(knownEnd, it->lcn + it->length);
        c.unknown += gapEnd - pos;
        pos = gapEnd;
    }
    return c;
}

// A range reaching past m_covered or into an unknown extent is never free; a zero length counts as
// free.
bool VolumeBitmap::IsFree(uint64_t lcn, uint64_t length) const {
    const ClusterCount c = Count(lcn, length);
    return c.allocated == 0 && c.unknown == 0;
}

// Returns the first free stretch at or after `from`. It ends at the first set bit or at the next
// unknown extent, whichever comes first, so free space cut by an unknown extent comes back in
// pieces. Returns nullopt when nothing below m_covered is free.
std::optional<ClusterExtent> VolumeBitmap::NextFreeExtent(uint64_t from) const {
    uint64_t pos = from;
    auto it = std::upper_bound(m_unknown.begin(), m_unknown.end(), pos,
                               [](uint64_t v, const ClusterExtent& e) { return v < e.lcn; });
    if (it != m_unknown.begin()) --it;
    while (pos < m_covered) {
        while (it != m_unknown.end() && it->lcn + it->length <= pos) ++it;
        // pos lies inside an unknown extent: resume right after it.
        if (it != m_unknown.end() && it->lcn <= pos) {
            pos = it->lcn + it->length;
            continue;
        }
        const uint64_t limit = it == m_unknown.end() ? m_covered : it->lcn;
        const uint64_t start = FindBit(pos, limit, false);
        if (start < limit) return ClusterExtent{start, FindBit(start, limit, true) - start};
        pos = limit;
    }
    return std::nullopt;
}

BitmapLoad LoadVolumeBitmap(const RecordReader& reader) {
    BitmapLoad out;
    const uint64_t clusters = reader.VolumeClusters();
    const uint64_t cs = reader.ClusterSize();
    // With no bytes, m_covered is 0, so every early return leaves every cluster Unknown.
    out.bitmap = VolumeBitmap({}, clusters);
    if (!clusters || !cs) return out;

    std::vector<std::byte> rec(reader.RecordSize());
    if (rec.empty() || !reader.ReadRecord(kBitmapRecord, rec) || !HasFileSignature(rec)) return out;
    // A torn record may hold runs half old, half new: trust none of it.
    if (ApplyFixups(rec) != FixupStatus::Ok) return out;
    auto h = ParseRecordHeader(rec);
    // A nonzero base reference marks an extension record, not $Bitmap's own base record.
    if (!h || !(h->flags & kRecordInUse) || h->baseRecord != 0) return out;
    const DataStream d = CollectDataStream(rec, kBitmapRecord, &reader);
    if (!d.found) return out;
    out.recordUsable = true;
    out.damaged = d.damaged;

    // Bytes past the initialized size read as zeros, which would say "free".
    const uint64_t want = std::min(*CeilDiv(clusters, 8), kMaxBitmapBytes);
    const uint64_t have = std::min({want, d.dataSize, d.resident ? d.dataSize : d.initializedSize});
    if (have < want) out.damaged = true;
    std::vector<uint8_t> bytes(static_cast<size_t>(have), 0);
    std::vector<ClusterExtent> unknownBytes;  // byte ranges, turned into clusters below

    if (d.resident) {
        // (An empty vector's data() may be null, which memcpy must not see.)
        if (const size_t n = std::min<size_t>(bytes.size(), d.content.size()); n)
            std::memcpy(bytes.data(), d.content.data(), n);
        // Resident content shorter than the bitmap leaves its tail bytes unknown.
        if (d.content.size() < bytes.size()) unknownBytes.push_back({d.content.size(), have - d.content.size()});
    } else {
        // Every byte starts unknown; each one read is taken out of `read`.
        std::vector<ClusterExtent> read;
        for (const Run& r : d.runs) {
            const auto first = ClusterToByte(r.vcn, cs);
            // A run whose start cannot be turned into a byte offset, or that starts past `have`,
            // adds nothing.
            if (!first || *first >= have) continue;
            const uint64_t stop = std::min(have, ClusterToByte(r.vcn + r.length, cs).value_or(UINT64_MAX));
            // A run past the volume's end holds nothing of this volume.
            if (r.sparse || r.lcn >= clusters || r.length > clusters - r.lcn) {
                out.damaged = true;
                continue;
            }
            // Reads in chunks of at most kReadChunk; a 3 MiB run takes three reads.
            for (uint64_t off = *first; off < stop;) {
                const uint64_t n = std::min(kReadChunk, stop - off);
                const uint64_t pos = r.lcn * cs + (off - *first);  // inside the volume: cannot wrap
                std::span<std::byte> dst(reinterpret_cast<std::byte*>(bytes.data() + off), static_cast<size_t>(n));
                if (reader.ReadVolume(pos, dst)) {
                    read.push_back({off, n});
                } else {
                    // A failed chunk is zeroed and kept out of `read`, so it is marked unknown
                    // below.
                    std::memset(dst.data(), 0, dst.size());
                    out.damaged = true;
                }
                off += n;
            }
        }
        // The gaps between the merged byte ranges that were read become unknown. Example: have 100
        // and reads {0,40},{60,40} leave {40,20} unknown.
        read = Normalise(std::move(read), have);
        uint64_t pos = 0;
        for (const ClusterExtent& e : read) {
            if (e.lcn > pos) unknownBytes.push_back({pos, e.lcn - pos});
            pos = e.lcn + e.length;
        }
        if (pos < have) unknownBytes.push_back({pos, have - pos});
        if (!unknownBytes.empty()) out.damaged = true;
    }
    std::vector<ClusterExtent> unknown;
    // Each byte holds 8 clusters: unknown byte range {40,20} becomes clusters {320,160}. The
    // constructor clips the result to the covered span.
    for (const ClusterExtent& e : unknownBytes) unknown.push_back({e.lcn * 8, e.length * 8});
    out.bitmap = VolumeBitmap(std::move(bytes), clusters, std::move(unknown));
    return out;
}

}  // namespace salvora::ntfs
