// SPDX-License-Identifier: GPL-3.0-or-later
// SectorAlignedSource over a base that, like a raw Windows volume handle,
// refuses every read not whole sectors at an aligned position into an
// aligned buffer: any read must still give the bytes a plain source gives.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/io/byte_source.h"

namespace salvora {
namespace {

class StrictSectorSource final : public ByteSource {
public:
    StrictSectorSource(std::shared_ptr<MemorySource> data, uint32_t sector) : m_data(std::move(data)), m_sector(sector) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        if (pos % m_sector || out.size() % m_sector || reinterpret_cast<uintptr_t>(out.data()) % m_sector)
            return Error::Make(ErrorCode::ReadFailed, "unaligned read", pos);
        return m_data->ReadAt(pos, out);
    }
    uint64_t Size() const override { return m_data->Size(); }

private:
    std::shared_ptr<MemorySource> m_data;
    uint32_t m_sector;
};

TEST(SectorAlignedSource, AnyReadGivesThePlainBytes) {
    for (uint32_t sector : {512u, 4096u}) {
        SCOPED_TRACE(sector);
        // 3 MiB and a half sector: the last sector is short, as the end of
        // an image file may be.
        std::vector<std::byte> bytes((3u << 20) + sector / 2);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i * 131 + (i >> 12));
        auto plain = std::make_shared<MemorySource>(bytes);
        auto strict = std::make_shared<StrictSectorSource>(plain, sector);
        SectorAlignedSource aligned(strict, sector);
        EXPECT_EQ(aligned.SectorSize(), sector);
        const uint64_t size = plain->Size();
        const struct {
            uint64_t pos;
            size_t len;
            size_t shift;  // bytes the buffer starts past an aligned address
        } cases[] = {
            {0, sector, 0},                   // one whole sector, straight through
            {3, 8, 0},                        // inside the first sector
            {sector - 1, 2, 0},               // across a sector boundary
            {sector, sector, 1},              // aligned position and length, odd buffer
            {12345, 70000, 0},                // both ends unaligned
            {1000, (1u << 20) + 5000, 0},     // more than the bounce buffer holds
            {size - 100, 100, 0},             // the last bytes
            {size - 100, 1000, 0},            // past the end: short
            {size, 512, 0},                   // at the end: nothing
            {size + 4096, 10, 0},             // beyond it: nothing
        };
        for (const auto& c : cases) {
            std::vector<std::byte> want(c.len), got(c.len + c.shift + 4096);
            auto pr = plain->ReadAt(c.pos, want);
            ASSERT_TRUE(pr.ok());
            // Aligned to the sector first, then shifted.
            std::byte* base = got.data() + (sector - reinterpret_cast<uintptr_t>(got.data()) % sector) % sector;
            auto out = std::span(base + c.shift, c.len);
            auto ar = aligned.ReadAt(c.pos, out);
            ASSERT_TRUE(ar.ok()) << c.pos << "+" << c.len << ": " << ar.error().message;
            ASSERT_EQ(*ar, *pr) << c.pos << "+" << c.len;
            EXPECT_TRUE(std::equal(want.begin(), want.begin() + *pr, out.begin())) << c.pos << "+" << c.len;
        }
    }
}

TEST(SectorAlignedSource, ThreadsShareTheBounceBufferSafely) {
    std::vector<std::byte> bytes(1u << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i % 251);
    auto strict = std::make_shared<StrictSectorSource>(std::make_shared<MemorySource>(bytes), 512);
    SectorAlignedSource aligned(strict, 512);
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (uint64_t pos = static_cast<uint64_t>(t) * 7 + 1; pos + 300 < bytes.size(); pos += 4099) {
                std::byte buf[300];
                auto r = aligned.ReadAt(pos, buf);
                if (!r || *r != sizeof buf || buf[0] != std::byte(pos % 251) || buf[299] != std::byte((pos + 299) % 251))
                    ++bad[t];
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0) << t;
}

}  // namespace
}  // namespace salvora
