// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/io/byte_source.h"

#include <algorithm>
#include <cstring>

namespace salvora {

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
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), m_data.size() - pos));
    std::memcpy(out.data(), m_data.data() + pos, n);
    return n;
}

Result<size_t> SliceSource::ReadAt(uint64_t pos, std::span<std::byte> out) {
    if (pos >= m_length) return size_t{0};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), m_length - pos));
    return m_base->ReadAt(m_offset + pos, out.first(n));
}

Result<size_t> SectorAlignedSource::ReadAt(uint64_t pos, std::span<std::byte> out) {
    if (m_sector == 0 || (pos % m_sector == 0 && out.size() % m_sector == 0))
        return m_base->ReadAt(pos, out);
    const uint64_t start = pos - pos % m_sector;
    const uint64_t end = pos + out.size();
    const uint64_t alignedEnd = (end + m_sector - 1) / m_sector * m_sector;
    m_bounce.assign(static_cast<size_t>(alignedEnd - start), std::byte{0});
    auto r = m_base->ReadAt(start, m_bounce);
    if (!r) return r.error();
    const uint64_t skip = pos - start;
    if (*r <= skip) return size_t{0};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), *r - skip));
    std::memcpy(out.data(), m_bounce.data() + skip, n);
    return n;
}

}  // namespace salvora
