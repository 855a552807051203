// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/folder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace salvora {
namespace {

static_assert(sizeof(FolderRef) == sizeof(void*));

TEST(FolderRef, ReferencesKeepTheirFoldersAndThoseAbove) {
    FolderRef deep;
    {
        const FolderRef a = FolderRef::Root().Child("a");
        deep = a.Child("b").Child("c", FolderRef::Kind::Deleted);
    }
    // Only `deep` holds the chain now.
    EXPECT_EQ(deep.Text(), "/a/b/c");
    EXPECT_EQ(deep.Parent().Parent().Name(), "a");
    FolderRef copy = deep;
    deep = FolderRef();
    EXPECT_EQ(copy.Text(), "/a/b/c");
    copy = copy;  // self
    copy = copy.Parent();  // the old node goes, its parent stays
    EXPECT_EQ(copy.Text(), "/a/b");
    FolderRef moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT: moved-from is empty by design
    EXPECT_EQ(moved.GetKind(), FolderRef::Kind::Live);
}

TEST(FolderRef, AChainFarDeeperThanAnyVolumeIsFreedWithoutRecursion) {
    FolderRef f = FolderRef::Root();
    for (int i = 0; i < 200000; ++i) f = f.Child("d");
    EXPECT_EQ(f.Depth(), 200000u);
    f = FolderRef();  // a recursive release would run out of stack here
    EXPECT_TRUE(f.empty());
}

// The window copies and drops the rows' references on its threads while
// the scan hands out more: run under the sanitizers, this shows a count that
// is not atomic.
TEST(FolderRef, CopiesOnManyThreadsLeaveTheCountRight) {
    const FolderRef shared = FolderRef::Root().Child("shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            std::vector<FolderRef> refs;
            for (int i = 0; i < 20000; ++i) {
                refs.push_back(shared);
                if (i % 3 == 0) refs.pop_back();
            }
        });
    for (auto& t : threads) t.join();
    FolderRef last = shared;
    EXPECT_EQ(last.Text(), "/shared");
    EXPECT_TRUE(last == shared);
}

}  // namespace
}  // namespace salvora
