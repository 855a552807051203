// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-made LZNT1 units for the corners; real compressed files are checked
// through the c4096 fixture (packed/*) in the recovery tests.
#include "core/ntfs/lznt1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace salvora::ntfs {
namespace {

using Bytes = std::vector<uint8_t>;

// A chunk: header (size - 1 of the data after it, signature 3, compressed bit).
Bytes Chunk(bool compressed, const Bytes& data) {
    const uint16_t h = static_cast<uint16_t>((data.size() - 1) | 0x3000 | (compressed ? 0x8000 : 0));
    Bytes out{static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>(h >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct OkCase {
    const char* name;
    Bytes in;
    size_t unit;
    size_t produced;
    std::vector<std::pair<size_t, std::string>> expect;  // text expected at each position
};

class Lznt1Ok : public ::testing::TestWithParam<OkCase> {};

TEST_P(Lznt1Ok, Decompresses) {
    const OkCase& c = GetParam();
    std::vector<std::byte> out(c.unit);
    auto r = DecompressLznt1(AsBytes(c.in.data(), c.in.size()), out);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, c.produced);
    for (const auto& [pos, text] : c.expect)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + pos, text.size()), text) << pos;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lznt1Ok,
    ::testing::Values(
        OkCase{"literals", Chunk(true, Cat({{0x00}, Text("abcdefgh")})), 4096, 8, {{0, "abcdefgh"}}},
        // Distance 1, length 10: the copy reads what it has just written.
        OkCase{"overlapping_copy", Chunk(true, {0x02, 'a', 0x07, 0x00}), 4096, 11, {{0, std::string(11, 'a')}}},
        // At position 17 the offset field has grown to 5 bits (length 11 bits):
        // token 0x8001 is distance 17, length 4. Position 16 would still split 4/12.
        OkCase{"split_moves_after_16",
               Chunk(true, Cat({{0x00}, Text("01234567"), {0x00}, Text("89abcdef"), {0x02, 'g', 0x01, 0x80}})),
               4096, 21, {{0, "0123456789abcdefg0123"}}},
        OkCase{"stored_chunk", Chunk(false, Bytes(4096, 'x')), 4096, 4096,
               {{0, std::string(4096, 'x')}}},
        // Every chunk starts at the next 4096-byte boundary; the gap stays zero.
        OkCase{"short_chunk_then_next", Cat({Chunk(true, {0x00, 'a', 'b'}), Chunk(true, {0x00, 'c', 'd'})}),
               8192, 4098, {{0, std::string("ab\0\0", 4)}, {4096, "cd"}}},
        OkCase{"end_marker", Cat({{0x00, 0x00}, Chunk(true, {0x00, 'z'})}), 4096, 0, {}},
        // A unit smaller than a chunk (the end of a file) stops at its end.
        OkCase{"unit_shorter_than_chunk", Chunk(false, Bytes(4096, 'y')), 100, 100,
               {{0, std::string(100, 'y')}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    Bytes in;
    size_t unit;
    ErrorCode code;
    uint64_t offset;
};

class Lznt1Bad : public ::testing::TestWithParam<BadCase> {};

TEST_P(Lznt1Bad, Fails) {
    const BadCase& c = GetParam();
    std::vector<std::byte> out(c.unit);
    auto r = DecompressLznt1(AsBytes(c.in.data(), c.in.size()), out);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().offset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lznt1Bad,
    ::testing::Values(
        BadCase{"reference_at_chunk_start", Chunk(true, {0x01, 0x00, 0x00}), 4096, ErrorCode::BadAttribute, 3},
        // Distance 2 with one byte produced.
        BadCase{"reference_before_chunk", Chunk(true, {0x02, 'a', 0x00, 0x10}), 4096, ErrorCode::BadAttribute, 4},
        BadCase{"reference_past_unit", Chunk(true, {0x02, 'a', 0x07, 0x00}), 5, ErrorCode::BadAttribute, 4},
        BadCase{"token_cut_off", Chunk(true, {0x02, 'a', 0x07}), 4096, ErrorCode::Truncated, 4},
        // Header claims 16 bytes, 3 follow.
        BadCase{"chunk_past_data", {0x0F, 0xB0, 0x00, 'a', 'b'}, 4096, ErrorCode::Truncated, 0},
        // The second chunk is the damaged one: the offset points at it.
        BadCase{"second_chunk", Cat({Chunk(true, {0x00, 'a'}), {0x0F, 0xB0, 0x00}}), 8192, ErrorCode::Truncated, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvora::ntfs
