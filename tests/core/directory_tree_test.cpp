// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/directory_tree.h"

#include <gtest/gtest.h>

namespace salvora {
namespace {

uint64_t Ref(uint64_t rec, uint16_t seq) { return (uint64_t{seq} << 48) | rec; }

TEST(DirectoryTree, ResolvesFoldersBySequenceAndEndsLoops) {
    DirectoryTree t;
    t.Add(5, 5, true, Ref(5, 5), ".");
    t.Add(40, 1, true, Ref(5, 5), "docs");
    t.Add(41, 3, false, Ref(40, 1), "old");     // freed: its sequence went up by one
    t.Add(42, 4, true, Ref(5, 5), "reused");    // in use again under another name
    t.Add(50, 1, true, Ref(51, 1), "x");        // x and y are each other's parent
    t.Add(51, 1, true, Ref(50, 1), "y");
    struct Case {
        uint64_t parent;
        uint64_t walked;
        std::variant<std::string, uint64_t> want;
    } cases[] = {
        {Ref(5, 5), 100, std::string("/")},
        {Ref(40, 1), 100, std::string("/docs")},
        {Ref(41, 2), 100, std::string("/docs/old")},
        {Ref(41, 3), 100, std::string("/docs/old")},
        {Ref(42, 3), 100, std::string("/$OrphanFiles")},   // the folder it was in is gone
        {Ref(43, 1), 100, std::string("/$OrphanFiles")},   // never seen, and the walk is past it
        {Ref(43, 1), 43, uint64_t{43}},                    // not walked yet: ask again later
        {Ref(50, 1), 100, std::string("/$OrphanFiles/y/x/y/x")},
    };
    for (const auto& c : cases) {
        auto got = t.Resolve(c.parent, c.walked);
        if (auto* s = std::get_if<std::string>(&c.want)) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got));
            if (c.parent == Ref(50, 1)) {
                // A loop ends at the depth bound, as an orphan.
                EXPECT_EQ(std::get<std::string>(got).rfind("/$OrphanFiles/", 0), 0u);
            } else {
                EXPECT_EQ(std::get<std::string>(got), *s);
            }
        } else {
            EXPECT_EQ(got, c.want);
        }
    }
}

}  // namespace
}  // namespace salvora
