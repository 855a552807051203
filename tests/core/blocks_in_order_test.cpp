// SPDX-License-Identifier: GPL-3.0-or-later
// Blocks made on several threads come out whole, once each and in order,
// with no more than the allowed number waiting; a failure on any thread
// reaches the caller after every thread has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "cli/blocks_in_order.h"

namespace salvora {
namespace {

std::string TextOf(size_t block) { return "block " + std::to_string(block) + "\n"; }

TEST(BlocksInOrder, EveryBlockOnceInOrderWithinTheLimit) {
    struct Case {
        size_t count;
        unsigned threads;
        size_t ahead;
    } cases[] = {{0, 2, 4}, {1, 4, 8}, {7, 1, 1}, {300, 2, 4}, {300, 4, 4}, {300, 8, 2}, {50, 3, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " blocks, " << c.threads << " threads, " << c.ahead << " ahead");
        std::vector<std::atomic<int>> made(c.count);
        std::atomic<size_t> pending{0}, mostPending{0};
        std::vector<size_t> order;
        std::string out;
        std::mt19937 random(static_cast<unsigned>(c.count * 31 + c.threads));
        cli::MakeBlocksInOrder(
            c.count, c.threads, c.ahead,
            [&](unsigned worker, size_t block, std::string& text) {
                EXPECT_LT(worker, c.threads);
                EXPECT_TRUE(text.empty());  // a reused buffer comes back emptied
                const size_t now = ++pending;
                for (size_t seen = mostPending; now > seen && !mostPending.compare_exchange_weak(seen, now);) {
                }
                // Uneven work, so that later blocks are often made first.
                if ((block * 7919) % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                text = TextOf(block);
                ++made[block];
            },
            [&](size_t block, const std::string& text) {
                order.push_back(block);
                out += text;
                --pending;
                // A slow reader now and then: the makers must wait, not run away.
                if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
            });
        std::string expected;
        for (size_t i = 0; i < c.count; ++i) {
            expected += TextOf(i);
            EXPECT_EQ(made[i], 1) << i;
        }
        EXPECT_EQ(out, expected);
        EXPECT_EQ(order.size(), c.count);
        EXPECT_LE(mostPending.load(), std::max<size_t>(c.ahead, c.threads));
    }
}

// A failure stops the work: nothing from the failed block on is put, what
// was put came in order, and the exception is the caller's.
TEST(BlocksInOrder, AFailureOnAnyThreadReachesTheCaller) {
    for (const bool inPut : {false, true})
        for (const unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE(testing::Message() << (inPut ? "put" : "make") << ", " << threads << " threads");
            constexpr size_t kFailing = 37;
            std::vector<size_t> order;
            std::atomic<int> running{0};
            EXPECT_THROW(cli::MakeBlocksInOrder(
                             200, threads, 4,
                             [&](unsigned, size_t block, std::string& text) {
                                 ++running;
                                 std::this_thread::sleep_for(std::chrono::microseconds(50));
                                 --running;
                                 if (!inPut && block == kFailing) throw std::runtime_error("make");
                                 text = TextOf(block);
                             },
                             [&](size_t block, const std::string&) {
                                 if (inPut && block == kFailing) throw std::runtime_error("put");
                                 order.push_back(block);
                             }),
                         std::runtime_error);
            EXPECT_EQ(running, 0);  // every thread was done when it came back
            // A failed put ends the output there; a failed make may also
            // leave out blocks made before it but not yet put.
            if (inPut) EXPECT_EQ(order.size(), kFailing);
            else EXPECT_LE(order.size(), kFailing);
            for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
        }
}

}  // namespace
}  // namespace salvora
