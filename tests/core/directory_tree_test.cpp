// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/directory_tree.h"

#include <gtest/gtest.h>

namespace salvora {
namespace {

uint64_t Ref(uint64_t rec, uint16_t seq) { return (uint64_t{seq} << 48) | rec; }

std::string TextOf(const std::variant<FolderRef, uint64_t>& r) {
    return std::holds_alternative<FolderRef>(r) ? std::get<FolderRef>(r).Text() : "(waits)";
}

TEST(DirectoryTree, ResolvesFoldersBySequenceAndEndsLoops) {
    DirectoryTree t;
    t.Add(5, 5, true, Ref(5, 5), ".");
    t.Add(40, 1, true, Ref(5, 5), "docs");
    t.Add(41, 3, false, Ref(40, 1), "old");     // freed: its sequence went up by one
    t.Add(42, 4, true, Ref(5, 5), "reused");    // in use again under another name
    t.Add(50, 1, true, Ref(51, 1), "x");        // x and y are each other's parent
    t.Add(51, 1, true, Ref(50, 1), "y");
    // `shown`: what the window and the path filter show, "?" for what a
    // broken chain lost; `deleted`: the folder's own record is free.
    struct Case {
        uint64_t parent;
        uint64_t walked;
        std::string want;
        std::string shown;
        bool deleted;
    } cases[] = {
        {Ref(5, 5), 100, "/", "/", false},
        {Ref(40, 1), 100, "/docs", "/docs", false},
        {Ref(41, 2), 100, "/docs/old", "/docs/old", true},
        {Ref(41, 3), 100, "/docs/old", "/docs/old", true},
        {Ref(42, 3), 100, "/$OrphanFiles", "?/", false},   // the folder it was in is gone
        {Ref(43, 1), 100, "/$OrphanFiles", "?/", false},   // never seen, and the walk is past it
        {Ref(43, 1), 43, "(waits)", "", false},            // not walked yet: ask again later
        {Ref(50, 1), 100, "/$OrphanFiles/y/x", "?/y/x", false},  // the loop is cut where it closes
        {Ref(51, 1), 100, "/$OrphanFiles/y", "?/y", false},
    };
    for (const auto& c : cases) {
        const auto r = t.Resolve(c.parent, c.walked);
        EXPECT_EQ(TextOf(r), c.want) << c.parent;
        if (const auto* f = std::get_if<FolderRef>(&r)) {
            EXPECT_EQ(f->ShownText(), c.shown) << c.parent;
            EXPECT_EQ(f->GetKind() == FolderRef::Kind::Deleted, c.deleted) << c.parent;
        }
    }
    const auto old = std::get<FolderRef>(t.Resolve(Ref(41, 3), 100));
    EXPECT_EQ(old.ShownText('\\'), "\\docs\\old");
    EXPECT_TRUE(old.IsWithin(old.Parent()));
    EXPECT_TRUE(old.IsWithin(old));
    EXPECT_FALSE(old.Parent().IsWithin(old));
    EXPECT_EQ(old.Parent().Name(), "docs");
    EXPECT_EQ(std::get<uint64_t>(t.Resolve(Ref(43, 1), 43)), 43u);
}

TEST(DirectoryTree, FilesOfOneFolderShareItsNode) {
    DirectoryTree t;
    t.Add(40, 1, true, Ref(5, 5), "a");
    t.Add(41, 1, true, Ref(40, 1), "b");
    const auto first = std::get<FolderRef>(t.Resolve(Ref(41, 1), UINT64_MAX));
    const auto second = std::get<FolderRef>(t.Resolve(Ref(41, 1), UINT64_MAX));
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.Depth(), 2u);
    EXPECT_EQ(std::get<FolderRef>(t.Resolve(Ref(40, 1), UINT64_MAX)).Text(), "/a");
}

TEST(DirectoryTree, ChainDeeperThanTheBoundGoesWithTheOrphans) {
    DirectoryTree t;
    const uint64_t first = 100, n = DirectoryTree::kMaxDepth + 10;
    for (uint64_t i = 0; i < n; ++i) t.Add(first + i, 1, true, Ref(i ? first + i - 1 : 5, i ? 1 : 5), "d");
    const auto deep = std::get<FolderRef>(t.Resolve(Ref(first + n - 1, 1), UINT64_MAX));
    EXPECT_EQ(deep.Text().rfind("/$OrphanFiles/d/", 0), 0u);
    EXPECT_LE(deep.Depth(), DirectoryTree::kMaxDepth + 1);
}

// UTF-16 units of a UTF-8 text, counted independently of the code under test.
size_t Units(const std::string& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        n += len == 4 ? 2 : 1;
        i += len;
    }
    return n;
}

TEST(FolderRef, PathLongerThanNtfsAllowsKeepsItsLastComponents) {
    const std::string a255(255, 'a');
    std::string han;  // 255 CJK characters: 765 bytes, 255 units
    for (int i = 0; i < 255; ++i) han += "\xE4\xB8\xAD";
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two units
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        bool whole;  // kept entire, else "?/" + a tail
    } cases[] = {
        // 127 components of 256 units and one of 255: exactly 32,767 units.
        {"AtTheLimit", [&] { auto v = std::vector<std::string>(127, a255); v.push_back(std::string(254, 'b')); return v; }(), true},
        {"OneUnitOver", [&] { auto v = std::vector<std::string>(127, a255); v.push_back(std::string(255, 'b')); return v; }(), false},
        {"DeepChinese", std::vector<std::string>(520, han), false},
        {"SurrogatePairsCountTwice", [&] {
             std::string e; for (int i = 0; i < 127; ++i) e += emoji;  // 254 units
             auto v = std::vector<std::string>(127, a255); v.push_back(e); return v; }(), true},
        {"SurrogatePairsOver", [&] {
             std::string e; for (int i = 0; i < 128; ++i) e += emoji;  // 256 units
             auto v = std::vector<std::string>(127, a255); v.push_back(e); return v; }(), false},
    };
    for (const auto& c : cases) {
        FolderRef f = FolderRef::Root();
        std::string full;
        for (const auto& p : c.parts) {
            f = f.Child(p);
            full += "/" + p;
        }
        const std::string text = f.Text();
        EXPECT_LE(Units(text), kMaxPathUnits) << c.name;
        if (c.whole) {
            EXPECT_EQ(text, full) << c.name;
            continue;
        }
        ASSERT_EQ(text.rfind("?/", 0), 0u) << c.name;
        // A tail of whole components: the full path ends with it, and one
        // more component would not have fitted.
        const std::string tail = text.substr(1);
        EXPECT_EQ(full.compare(full.size() - tail.size(), tail.size(), tail), 0) << c.name;
        const std::string before = full.substr(0, full.size() - tail.size());
        const std::string next = before.substr(before.rfind('/') + 1);
        EXPECT_GT(Units(text) + Units(next) + 1, kMaxPathUnits) << c.name;
    }
    EXPECT_EQ(FolderRef().Text(), "");
    EXPECT_EQ(FolderRef::Root().Text(), "/");
}

}  // namespace
}  // namespace salvora
