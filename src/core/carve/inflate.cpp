// SPDX-License-Identifier: GPL-3.0-or-later
// DEFLATE as RFC 1951 gives it: stored, fixed and dynamic Huffman blocks,
// canonical codes decoded a bit at a time by counts per length.
#include "core/carve/inflate.h"

#include <array>
#include <memory>
#include <vector>

#include "core/carve/crc.h"

namespace salvora::carve {
namespace {

// DEFLATE code lengths run from 1 to 15, with 0 for an unused symbol, so count has 16 slots.
constexpr int kMaxBits = 15;

// count[len] is how many codes have that length; symbol lists the symbols ordered by code length,
// then by symbol value (canonical order). 288 slots fit the largest set, the fixed literal/length
// code.
struct Huffman {
    std::array<uint16_t, kMaxBits + 1> count{};
    std::array<uint16_t, 288> symbol{};
};

// Builds the decoding table from code lengths; false for an over-full set.
bool Build(Huffman& h, const uint8_t* lengths, int n) {
    h.count.fill(0);
    for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
    if (h.count[0] == n) return true;  // no codes: only valid where never used
    // left is how many codes of the current length are still free, starting from one empty code
    // that doubles at each length. For lengths {1,1,1}, len 1 gives 2 - 3 = -1 and the set is
    // refused; an incomplete set (left > 0 at the end) is accepted.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return false;
    }
    std::array<uint16_t, kMaxBits + 1> offs{};
    // offs[len] is where length len's symbols begin in symbol: the sum of the counts of all
    // shorter lengths.
    for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
    for (int i = 0; i < n; ++i)
        if (lengths[i]) h.symbol[offs[lengths[i]]++] = static_cast<uint16_t>(i);
    return true;
}

class Inflater {
public:
    Inflater(CarveInput& in, uint64_t start, uint64_t maxIn) : m_in(in), m_pos(start), m_max(maxIn) {}

    // Each block starts with its last-block bit and a 2-bit type; type 3 fails. On failure
    // m_ranOut tells bytes that ran out from bad data, and m_pos is where decoding stopped.
    InflateResult Run() {
        int last = 0;
        do {
            int bits = 0;
            bool ok = Bits(1, last) && Bits(2, bits);
            if (ok && bits == 0) ok = Stored();
            else if (ok && bits == 1) ok = Fixed();
            else if (ok && bits == 2) ok = Dynamic();
            else ok = false;
            if (!ok) return {m_ranOut ? InflateResult::RanOut : InflateResult::Invalid, m_pos};
        } while (!last);
        // Bytes still pending must reach the CRC before it is returned.
        Flush();
        return {InflateResult::Ok, m_pos, m_crc, m_length};
    }

private:
    bool Byte(int& b) {
        // Reaching m_max and a -1 from At (past the limit or a failed read) both count as running
        // out, never as invalid data.
        if (m_pos >= m_max || (b = m_in.At(m_pos)) < 0) {
            m_ranOut = true;
            return false;
        }
        ++m_pos;
        return true;
    }
    // Bits are LSB-first: each new byte goes above the bits already held. Fewer than 8 bits ever
    // stay held between calls, and need is at most 7 here, so v needs at most 14 bits.
    bool Bits(int need, int& out) {
        uint32_t v = m_bitBuf;
        while (m_bitCount < need) {
            int b;
            if (!Byte(b)) return false;
            v |= uint32_t(b) << m_bitCount;
            m_bitCount += 8;
        }
        m_bitBuf = v >> need;
        m_bitCount -= need;
        out = static_cast<int>(v & ((1u << need) - 1));
        return true;
    }
    // The window is indexed by m_wpos masked to 15 bits, so a copy can reach 32768 bytes back;
    // output also collects in m_pending so the CRC runs over 4096-byte blocks.
    void Put(uint8_t b) {
        m_window[m_wpos++ & 0x7FFF] = b;
        m_pending[m_npending++] = std::byte{b};
        if (m_npending == m_pending.size()) Flush();
        ++m_length;
    }
    void Flush() {
        m_crc = Crc32Update(m_crc, ByteSpan(m_pending).first(m_npending));
        m_npending = 0;
    }
    // The code is built one bit at a time, each new bit appended at the bottom. first is the first
    // code of length len, and index is where that length's symbols begin. For lengths A=1, B=2,
    // C=2: bit 0 gives A; bit 1 then gives code 2, and a further 0 or 1 gives symbol[1] (B) or
    // symbol[2] (C).
    int Decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            int bit;
            if (!Bits(1, bit)) return -1;
            code |= bit;
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }
    bool Stored() {
        // A stored block begins on a byte boundary: the fewer than 8 bits still held come from a
        // byte already consumed and are dropped.
        m_bitBuf = 0;
        m_bitCount = 0;
        int a, b, c, d;
        if (!Byte(a) || !Byte(b) || !Byte(c) || !Byte(d)) return false;
        const int len = a | (b << 8);
        // LEN must equal the ones' complement of NLEN: LEN 5 needs NLEN 0xFFFA.
        if (len != (~(c | (d << 8)) & 0xFFFF)) return false;
        for (int i = 0; i < len; ++i) {
            int x;
            if (!Byte(x)) return false;
            Put(static_cast<uint8_t>(x));
        }
        return true;
    }
    // Symbols below 256 are literals and 256 ends the block; 257 to 285 are lengths. Symbol 265 is
    // index 8: base 11 plus one extra bit gives 11 or 12. Distance code 4 is base 5 plus one bit,
    // so 5 or 6.
    bool Codes(const Huffman& lit, const Huffman& dist) {
        static constexpr uint16_t kLenBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t kLenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr uint16_t kDistBase[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                 33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr uint8_t kDistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int sym = Decode(lit);
            if (sym < 0) return false;
            if (sym < 256) {
                Put(static_cast<uint8_t>(sym));
                continue;
            }
            if (sym == 256) return true;
            sym -= 257;
            if (sym >= 29) return false;
            int extra;
            if (!Bits(kLenExtra[sym], extra)) return false;
            const int len = kLenBase[sym] + extra;
            const int ds = Decode(dist);
            if (ds < 0 || ds >= 30 || !Bits(kDistExtra[ds], extra)) return false;
            const uint64_t distance = kDistBase[ds] + extra;
            if (distance > m_length) return false;  // reaches before the stream's start
            // The copy goes byte by byte, so an overlapping copy repeats what it has just written:
            // distance 1 with length 4 writes the last byte four more times.
            for (int i = 0; i < len; ++i) Put(m_window[(m_wpos - distance) & 0x7FFF]);
        }
    }
    bool Fixed() {
        // The fixed tables are built on first use and kept for every later fixed block of this
        // stream.
        if (!m_fixedBuilt) {
            uint8_t l[288];
            for (int i = 0; i < 144; ++i) l[i] = 8;
            for (int i = 144; i < 256; ++i) l[i] = 9;
            for (int i = 256; i < 280; ++i) l[i] = 7;
            for (int i = 280; i < 288; ++i) l[i] = 8;
            Build(m_fixedLit, l, 288);
            uint8_t d[30];
            for (auto& x : d) x = 5;
            Build(m_fixedDist, d, 30);
            m_fixedBuilt = true;
        }
        return Codes(m_fixedLit, m_fixedDist);
    }
    bool Dynamic() {
        // The i-th 3-bit value read is the code length of code-length symbol kOrder[i]; symbols
        // not read keep length 0.
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int nlen, ndist, ncode;
        // The header counts 257 to 288 literal/length lengths, 1 to 32 distance lengths and 4 to
        // 19 code-length lengths; more than 286 or 30 are refused.
        if (!Bits(5, nlen) || !Bits(5, ndist) || !Bits(4, ncode)) return false;
        nlen += 257;
        ndist += 1;
        ncode += 4;
        if (nlen > 286 || ndist > 30) return false;
        // One array holds the literal lengths and then the distance lengths, because a repeat may
        // run across the boundary; 320 exceeds the largest total of 286 + 30.
        uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; ++i) {
            int v;
            if (!Bits(3, v)) return false;
            lengths[kOrder[i]] = static_cast<uint8_t>(v);
        }
        Huffman lencode, distcode, lit;
        if (!Build(lencode, lengths, 19)) return false;
        for (int i = 0; i < nlen + ndist;) {
            int sym = Decode(lencode);
            if (sym < 0) return false;
            if (sym < 16) {
                lengths[i++] = static_cast<uint8_t>(sym);
                continue;
            }
            int repeat, len = 0;
            // 16 repeats the previous length 3 to 6 times and so needs a previous one; 17 writes 3
            // to 10 zeros, and 18 writes 11 to 138 zeros.
            if (sym == 16) {
                if (i == 0 || !Bits(2, repeat)) return false;
                len = lengths[i - 1];
                repeat += 3;
            } else if (sym == 17) {
                if (!Bits(3, repeat)) return false;
                repeat += 3;
            } else {
                if (!Bits(7, repeat)) return false;
                repeat += 11;
            }
            if (i + repeat > nlen + ndist) return false;
            while (repeat--) lengths[i++] = static_cast<uint8_t>(len);
        }
        // Without a code for symbol 256 the block could never end.
        if (lengths[256] == 0) return false;
        if (!Build(lit, lengths, nlen) || !Build(distcode, lengths + nlen, ndist)) return false;
        return Codes(lit, distcode);
    }

    CarveInput& m_in;
    uint64_t m_pos;
    uint64_t m_max;
    uint32_t m_bitBuf = 0;
    int m_bitCount = 0;
    // m_wpos wraps at 2^32, a multiple of 32768, so the mask keeps indexing the window without a
    // break.
    std::array<uint8_t, 32768> m_window{};
    uint32_t m_wpos = 0;
    std::array<std::byte, 4096> m_pending{};
    size_t m_npending = 0;
    // m_crc holds the finished CRC value, since Crc32Update inverts it on entry and again on
    // return.
    uint32_t m_crc = 0;
    uint64_t m_length = 0;
    Huffman m_fixedLit, m_fixedDist;
    bool m_fixedBuilt = false;
    bool m_ranOut = false;
};

}  // namespace

InflateResult InflateToEnd(CarveInput& in, uint64_t start, uint64_t maxIn) {
    // The Inflater, with its 32 KiB window, pending buffer and Huffman tables, is created on the
    // heap rather than on the caller's stack.
    auto inflater = std::make_unique<Inflater>(in, start, maxIn);
    return inflater->Run();
}

}  // namespace salvora::carve
