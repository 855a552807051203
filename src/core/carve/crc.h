// SPDX-License-Identifier: GPL-3.0-or-later
// The checksums formats carry, so that a find whose bytes stop being its own
// (the file was fragmented) is told by a mismatch.
#pragma once

#include <cstdint>

#include "core/common/bytes.h"

namespace salvora::carve {

// CRC-32 of PNG, ZIP, gzip and 7z (reflected, polynomial 0xEDB88320).
uint32_t Crc32Update(uint32_t crc, ByteSpan data);
inline uint32_t Crc32(ByteSpan data) { return Crc32Update(0, data); }
// Ogg's page CRC (polynomial 0x04C11DB7, not reflected, initial 0, no final xor).
uint32_t OggCrcUpdate(uint32_t crc, ByteSpan data);
// FLAC frame header CRC-8 (polynomial 0x07) and frame CRC-16 (0x8005).
uint8_t Crc8Update(uint8_t crc, ByteSpan data);
uint16_t Crc16Update(uint16_t crc, ByteSpan data);

}  // namespace salvora::carve
