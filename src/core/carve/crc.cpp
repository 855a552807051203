// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/carve/crc.h"

#include <array>

namespace salvora::carve {
namespace {

// Each entry of the reflected table is byte i run through eight shift-right steps, xoring the
// polynomial whenever a 1 bit drops out at the bottom; it is what the register holds after feeding
// i into a zero register.
constexpr std::array<uint32_t, 256> MakeCrc32() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
// Ogg's CRC is not reflected: i goes into the top byte and is shifted left, xoring 0x04C11DB7
// whenever the top bit was set.
constexpr std::array<uint32_t, 256> MakeOgg() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}
// The same MSB-first scheme for the 16-bit register, with i in its top byte.
constexpr std::array<uint16_t, 256> MakeCrc16() {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
        t[i] = c;
    }
    return t;
}
// For the 8-bit register, i already fills the whole register.
constexpr std::array<uint8_t, 256> MakeCrc8() {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        for (int k = 0; k < 8; ++k) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
        t[i] = c;
    }
    return t;
}
// Eight tables, so that eight bytes are folded in per step (the ZIP and PNG
// checks of a deep scan run over every byte of what they find).
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrc32Slices() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = MakeCrc32();
    // t[k][i] is t[k-1][i] advanced through one more zero byte, so t[k] gives the effect of byte i
    // followed by k zero bytes; in an 8-byte step, the byte at position j uses t[7 - j].
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr auto kCrc32Slices = MakeCrc32Slices();
constexpr auto& kCrc32 = kCrc32Slices[0];
constexpr auto kOgg = MakeOgg();
constexpr auto kCrc16 = MakeCrc16();
constexpr auto kCrc8 = MakeCrc8();

}  // namespace

uint32_t Crc32Update(uint32_t crc, ByteSpan data) {
    // The inversion on entry undoes the one on return, so Crc32Update(Crc32Update(0, a), b) equals
    // Crc32 of a followed by b, and a start of 0 means a register of all ones.
    crc = ~crc;
    const auto& t = kCrc32Slices;
    size_t i = 0;
    const auto at = [&](size_t k) { return std::to_integer<uint32_t>(data[i + k]); };
    for (; i + 8 <= data.size(); i += 8) {
        // The first four bytes, little-endian, meet the register; they lie 7 to 4 bytes before the
        // block's end, hence t[7] to t[4], while bytes 4 to 7 never meet it and index t[3] to t[0]
        // directly.
        const uint32_t lo = crc ^ (at(0) | at(1) << 8 | at(2) << 16 | at(3) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][at(4)] ^ t[2][at(5)] ^ t[1][at(6)] ^ t[0][at(7)];
    }
    // The 0 to 7 bytes left over go one at a time through the single table.
    for (; i < data.size(); ++i) crc = kCrc32[(crc ^ std::to_integer<uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t OggCrcUpdate(uint32_t crc, ByteSpan data) {
    // No inversion on either side: the caller passes 0 to start and gets the raw register back.
    for (std::byte b : data) crc = (crc << 8) ^ kOgg[((crc >> 24) ^ std::to_integer<uint8_t>(b)) & 0xFF];
    return crc;
}

uint8_t Crc8Update(uint8_t crc, ByteSpan data) {
    for (std::byte b : data) crc = kCrc8[crc ^ std::to_integer<uint8_t>(b)];
    return crc;
}

uint16_t Crc16Update(uint16_t crc, ByteSpan data) {
    for (std::byte b : data)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrc16[((crc >> 8) ^ std::to_integer<uint8_t>(b)) & 0xFF]);
    return crc;
}

}  // namespace salvora::carve
