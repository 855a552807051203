// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/carve/carve_input.h"

#include <algorithm>
#include <cstring>

namespace salvora::carve {

// The window is never smaller than 4096 bytes, whatever the caller asks for.
CarveInput::CarveInput(ReadFn read, uint64_t limit, size_t windowBytes)
    : m_read(std::move(read)), m_limit(limit), m_windowBytes(std::max<size_t>(windowBytes, 4096)) {}

// The caller's first bytes serve as the starting window without a copy, cut to `limit`; the span
// is stored as given, so those bytes must outlive this object.
CarveInput::CarveInput(ReadFn read, uint64_t limit, ByteSpan first, size_t windowBytes)
    : CarveInput(std::move(read), limit, windowBytes) {
    m_first = first.first(static_cast<size_t>(std::min<uint64_t>(first.size(), limit)));
    m_win = m_first.data();
    m_winLen = m_first.size();
}

// Whole-buffer mode has no reader and a non-empty m_whole, so Slow and Get never refill; anything
// outside the span simply fails.
CarveInput::CarveInput(ByteSpan bytes)
    : m_limit(bytes.size()), m_win(bytes.data()), m_winLen(bytes.size()), m_whole(bytes) {}

bool CarveInput::Fill(uint64_t offset) {
    if (offset >= m_limit || !m_read) return false;
    // Any offset inside the caller's first span goes back to it rather than reading those bytes
    // again.
    if (offset < m_first.size()) {  // back to the caller's bytes, no copy
        m_win = m_first.data();
        m_winStart = 0;
        m_winLen = m_first.size();
        return true;
    }
    if (m_buf.empty()) m_buf.resize(m_windowBytes);  // only once bytes are read at all
    // Clipped to the limit. Example: 65536-byte buffer, limit 100000, offset 90000 gives want =
    // 10000.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(m_buf.size(), m_limit - offset));
    const size_t got = m_read(offset, MutableByteSpan(m_buf).first(want));
    m_bytesRead += got;
    m_win = m_buf.data();
    m_winStart = offset;
    // The min keeps the window inside the buffer even if the reader reports more than it was asked
    // for.
    m_winLen = std::min(got, want);
    // A failed read ends what may be read: a find never claims bytes that
    // could not be read.
    if (m_winLen < want) m_limit = offset + m_winLen;
    // After a short read the limit shrinks. Example: want 4096, got 1000 at offset 8192 gives a
    // limit of 9192, so every later access past it fails.
    return m_winLen > 0;
}

// The byte at `offset` by moving the window there; -1 past the limit, in whole-buffer mode (the
// span is already the window), or when the read yields nothing.
int CarveInput::Slow(uint64_t offset) {
    if (offset >= m_limit || !m_whole.empty() || !Fill(offset)) return -1;
    return std::to_integer<uint8_t>(m_win[0]);
}

bool CarveInput::Get(uint64_t offset, MutableByteSpan out) {
    // Checked by subtraction, so that offset + size cannot overflow.
    if (offset > m_limit || out.size() > m_limit - offset) return false;
    size_t done = 0;
    while (done < out.size()) {
        const uint64_t at = offset + done;
        const bool inWindow = at >= m_winStart && at - m_winStart < m_winLen;
        // A request that crosses a window boundary refills and copies piece by piece; any failed
        // refill fails the whole Get, though `out` may be partly filled.
        if (!inWindow && (!m_whole.empty() || !Fill(at))) return false;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size() - done, m_winLen - (at - m_winStart)));
        std::memcpy(out.data() + done, m_win + (at - m_winStart), n);
        done += n;
    }
    return true;
}

namespace {
// Big keeps byte order; little-endian reverses it. Example: bytes 34 12 read as LE16 give 0x1234,
// and as BE16 give 0x3412.
template <typename T, bool Big>
std::optional<T> Load(CarveInput& in, uint64_t o) {
    std::byte b[sizeof(T)];
    if (!in.Get(o, b)) return std::nullopt;
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        const T byte = std::to_integer<uint8_t>(b[Big ? i : sizeof(T) - 1 - i]);
        v = static_cast<T>((v << 8) | byte);
    }
    return v;
}
}  // namespace

std::optional<uint16_t> CarveInput::LE16(uint64_t o) { return Load<uint16_t, false>(*this, o); }
std::optional<uint32_t> CarveInput::LE32(uint64_t o) { return Load<uint32_t, false>(*this, o); }
std::optional<uint64_t> CarveInput::LE64(uint64_t o) { return Load<uint64_t, false>(*this, o); }
std::optional<uint16_t> CarveInput::BE16(uint64_t o) { return Load<uint16_t, true>(*this, o); }
std::optional<uint32_t> CarveInput::BE32(uint64_t o) { return Load<uint32_t, true>(*this, o); }
std::optional<uint64_t> CarveInput::BE64(uint64_t o) { return Load<uint64_t, true>(*this, o); }

// Past the limit At gives -1, which never equals an unsigned char, so text running off the end
// does not match.
bool CarveInput::Equals(uint64_t offset, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (At(offset + i) != static_cast<unsigned char>(text[i])) return false;
    return true;
}

// Byte-by-byte search for a match that fits wholly before `to` (clipped to the limit). Example: to
// = 10 and a 3-byte text make p = 7 the last candidate. An unreadable byte ends the search as not
// found.
std::optional<uint64_t> CarveInput::Find(std::string_view text, uint64_t from, uint64_t to) {
    if (text.empty()) return std::nullopt;
    to = std::min(to, m_limit);
    const int first = static_cast<unsigned char>(text[0]);
    for (uint64_t p = from; p < to && to - p >= text.size(); ++p) {
        const int c = At(p);
        if (c < 0) return std::nullopt;
        if (c == first && Equals(p, text)) return p;
    }
    return std::nullopt;
}

}  // namespace salvora::carve
