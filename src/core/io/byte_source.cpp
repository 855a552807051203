// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/io/byte_source.h"

#include <algorithm>
#include <cstring>

namespace salvora {

// ReadAt may return fewer bytes than asked, so this loops until the span is full. A zero-byte read
// before that is reported as Truncated, with the position, the size asked for and the bytes read.
// An empty span succeeds without any read.
Result<void> ByteSource::ReadExact(uint64_t pos, std::span<std::byte> out) {
    size_t done = 0;
    while (done < out.size()) {
        auto r = ReadAt(pos + done, out.subspan(done));
        if (!r) return r.error();
        if (*r == 0)
            return Error::Make(ErrorCode::Truncated, "unexpected end of source", pos + done,
                               out.size(), done);
        done += *r;
    }
    return {};
}

Result<size_t> MemorySource::ReadAt(uint64_t pos, std::span<std::byte> out) {
    if (pos >= m_data.size()) return size_t{0};
    // Clamps to what remains. With 10 bytes of data, pos 8 and 4 asked, it copies 2.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), m_data.size() - pos));
    std::memcpy(out.data(), m_data.data() + pos, n);
    return n;
}

void SliceSource::WillNeed(uint64_t pos, uint64_t length) {
    if (pos >= m_length) return;
    // The length is cut to the slice's end, so the base is never told about bytes past the
    // partition.
    m_base->WillNeed(m_offset + pos, std::min(length, m_length - pos));  // a slice lies inside its base
}

Result<size_t> SliceSource::ReadAt(uint64_t pos, std::span<std::byte> out) {
    if (pos >= m_length) return size_t{0};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), m_length - pos));
    return m_base->ReadAt(m_offset + pos, out.first(n));
}

namespace {
// What one bounce read moves at most: big enough for the scan's chunks to
// cost few reads, a whole number of every sector size.
constexpr size_t kBounceBytes = 1u << 20;
}  // namespace

// A sector size that is not a power of two becomes 0, which passes reads through. The alignment is
// at least 1, because std::align_val_t of 0 is not a valid alignment.
SectorAlignedSource::SectorAlignedSource(std::shared_ptr<ByteSource> base, uint32_t sectorSize)
    : m_base(std::move(base)),
      m_sector(sectorSize != 0 && (sectorSize & (sectorSize - 1)) == 0 ? sectorSize : 0),
      m_bounce(nullptr, AlignedFree{std::align_val_t(std::max<uint32_t>(m_sector, 1))}) {}

Result<size_t> SectorAlignedSource::ReadAt(uint64_t pos, std::span<std::byte> out) {
    if (m_sector == 0 || (pos % m_sector == 0 && out.size() % m_sector == 0 &&
                          reinterpret_cast<uintptr_t>(out.data()) % m_sector == 0))
        return m_base->ReadAt(pos, out);
    // The bounce buffer is one per source, so unaligned reads from different threads take turns
    // here.
    std::lock_guard lock(m_mutex);
    if (!m_bounce) {
        m_bounceSize = std::max<size_t>(kBounceBytes, m_sector);
        m_bounce.reset(static_cast<std::byte*>(::operator new(m_bounceSize, std::align_val_t(m_sector))));
    }
    size_t done = 0;
    while (done < out.size()) {
        const uint64_t at = pos + done;
        // Example with 512-byte sectors, pos 1000 and 100 bytes: start is 512, skip is 488, span
        // is 588, len is rounded up to 1024, and bytes 488 to 587 of the buffer are copied.
        const uint64_t start = at - at % m_sector;
        const size_t skip = static_cast<size_t>(at - start);
        const uint64_t span = skip + uint64_t{out.size() - done};
        const size_t len = static_cast<size_t>(std::min<uint64_t>((span + m_sector - 1) / m_sector * m_sector, m_bounceSize));
        auto r = m_base->ReadAt(start, std::span(m_bounce.get(), len));
        if (!r) return r.error();
        // The base returned nothing past the skipped lead-in, so the source ends before `at`.
        if (*r <= skip) break;  // the end of the source
        const size_t n = std::min(*r - skip, out.size() - done);
        std::memcpy(out.data() + done, m_bounce.get() + skip, n);
        done += n;
        // A short read means the base has ended, so looping again would only read nothing.
        if (*r < len) break;
    }
    return done;
}

}  // namespace salvora
