// SPDX-License-Identifier: GPL-3.0-or-later
// Original folders: what the scan puts together for folders.img (deleted,
// reused and hostile folders), and recovery that rebuilds the tree below a
// target without ever leaving it or replacing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "core/recovery/file_names.h"
#include "core/recovery/recover.h"
#include "fixtures.h"
#include "recovery_test_util.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

using namespace test;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Every regular file below `root`: its path relative to root (UTF-8, "/") -> hash.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink()) {
            const std::u8string rel = e.path().lexically_relative(root).generic_u8string();
            out[std::string(rel.begin(), rel.end())] = Sha256OfFile(Utf8Text(e.path()));
        }
    return out;
}

class FoldersFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string image = UnpackedImage("folders.img.gz");
        if (image.empty()) SALVORA_NEEDS("folders.img.gz");
        prepared = PrepareVolume(image);
        ASSERT_TRUE(prepared.ok()) << prepared.failure.reason;
        files = ScanAll(*prepared.volume);
        rows = ReadManifest("folders");
        ASSERT_EQ(rows.size(), 11u);
    }
    const DeletedFileInfo& File(const std::string& name) const {
        for (const auto& f : files)
            if (f.FileName == name) return f;
        ADD_FAILURE() << "no file " << name;
        return files.front();
    }
    // Recovers every manifest file with its folders; the recovered tree.
    std::map<std::string, std::string> RecoverAll(const fs::path& to, const FolderRef& base = FolderRef::Root()) {
        auto target = platform::TargetFolder::Open(Utf8Text(to));
        EXPECT_TRUE(target.ok());
        TargetTree tree(*target, base);
        for (const auto& row : rows) {
            const DeletedFileInfo* f = FindRecord(files, row.record);
            EXPECT_NE(f, nullptr) << row.name;
            if (!f || !(base.empty() || f->Folder.IsWithin(base))) continue;
            const RecoverOutcome r = RecoverToFolder(*prepared.volume, *f, tree);
            EXPECT_TRUE(r.ok) << row.name << ": " << r.error.message;
        }
        return FilesBelow(to);
    }
    PrepareResult prepared;
    std::vector<DeletedFileInfo> files;
    std::vector<ManifestRow> rows;
};

TEST_F(FoldersFixture, ScanGivesEachFileItsOriginalFolder) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DeletedFileInfo* f = FindRecord(files, row.record);
        ASSERT_NE(f, nullptr);
        if (row.Has("folder_reused")) {
            // Its folder's record holds another folder now: nothing of the
            // path is known, which the window shows as "?".
            EXPECT_EQ(f->Folder.Text(), "/$OrphanFiles");
            EXPECT_EQ(f->Folder.ShownText(), "?/");
        } else {
            EXPECT_EQ(f->Folder.Text(), row.folder);
            EXPECT_EQ(f->Folder.ShownText(), row.folder);
        }
    }
    // Deleted folders are marked, live ones not; the deleted "sub" lies in the deleted "old".
    const FolderRef sub = File("deep.xlsx").Folder;
    EXPECT_EQ(sub.GetKind(), FolderRef::Kind::Deleted);
    EXPECT_EQ(sub.Parent().GetKind(), FolderRef::Kind::Deleted);
    EXPECT_EQ(File("beach.jpg").Folder.GetKind(), FolderRef::Kind::Live);
    EXPECT_EQ(File("dots.txt").Folder.Name(), "..");
}

TEST_F(FoldersFixture, KeepFoldersRebuildsTheTreeInsideTheTarget) {
    const std::string longName = CleanFileName(Repeat("报", 255));
    ASSERT_EQ(longName, Repeat("报", 85));  // 255 bytes, cut at a character
    const std::map<std::string, std::string> want = {
        {"Photos/2013/beach.jpg", "beach.jpg"},
        {"Photos/cat.png", "cat.png"},
        {"报告/季度/总结.docx", "总结.docx"},
        {"old/top.txt", "top.txt"},
        {"old/sub/deep.xlsx", "deep.xlsx"},
        {"host/文件/dots.txt", "dots.txt"},    // ".." is no folder name
        {"host/ab/slash.txt", "slash.txt"},    // "a/b" loses its separator...
        {"host/ab (2)/back.txt", "back.txt"},  // ...and "a\b" then finds "ab" taken
        {"host/" + longName + "/long.txt", "long.txt"},
        {"root.txt", "root.txt"},
        {"$OrphanFiles/lost.txt", "lost.txt"},
    };
    TempDir out;
    const auto got = RecoverAll(out.path());
    std::map<std::string, std::string> wantHashes;
    for (const auto& [path, name] : want)
        for (const auto& row : rows)
            if (row.name == name) wantHashes[path] = row.sha256;
    EXPECT_EQ(got, wantHashes);

    // A second run into the same target makes folders of its own beside the
    // first run's, whose files stay as they were.
    const auto again = RecoverAll(out.path());
    EXPECT_EQ(again.size(), 2 * want.size());
    EXPECT_EQ(again.at("Photos (2)/2013/beach.jpg"), wantHashes.at("Photos/2013/beach.jpg"));
    EXPECT_EQ(again.at("root (2).txt"), wantHashes.at("root.txt"));
    for (const auto& [path, sha] : wantHashes) EXPECT_EQ(again.at(path), sha) << path;
}

TEST_F(FoldersFixture, BelowAChosenFolderThePathStartsThere) {
    TempDir out;
    const auto got = RecoverAll(out.path(), File("top.txt").Folder);  // /old
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(got.count("top.txt"));
    EXPECT_TRUE(got.count("sub/deep.xlsx"));
}

#ifndef _WIN32
TEST_F(FoldersFixture, ALinkInTheTargetIsNeverFollowed) {
    TempDir out, elsewhere;
    fs::create_directory_symlink(elsewhere.path(), out.path() / "Photos");
    RecoverAll(out.path());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_TRUE(fs::exists(out.path() / "Photos (2)" / "2013" / "beach.jpg"));
}
#endif

// salvora-cli: the same tree from --keep-folders, and the filters.
std::string Cli(const std::string& args, int* status) {
    return RunCommand(std::string(SALVORA_CLI_PATH) + " " + args + " 2>/dev/null", status);
}

TEST_F(FoldersFixture, CliKeepFoldersAndFilters) {
    const std::string image = ShellQuote(UnpackedImage("folders.img.gz"));
    TempDir out;
    int st = -1;
    Cli("recover " + image + " --to " + ShellQuote(out.path().string()) + " --all --keep-folders", &st);
    EXPECT_EQ(st, 0);
    const auto got = FilesBelow(out.path());
    EXPECT_EQ(got.size(), 11u);
    EXPECT_TRUE(got.count("old/sub/deep.xlsx"));
    EXPECT_TRUE(got.count("$OrphanFiles/lost.txt"));

    struct Case {
        const char* args;
        std::string names;  // the names listed, in scan order, one per line
        int status;
    } cases[] = {
        {"--type image", "beach.jpg\ncat.png\n", 0},
        {"--type 图片 --min-size 1000", "beach.jpg\n", 0},
        {"--path '/old*'", "top.txt\ndeep.xlsx\n", 0},
        {"--path '?/'", "lost.txt\n", 0},
        {"--name '*.TXT' --max-size 150", "dots.txt\nroot.txt\n", 0},  // 150 bytes: the bound is in
        {"--type pictures", "", 2},
        {"--min-size 10Q", "", 2},
        {"--since 2024-02-30", "", 2},
        {"--state nope", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string csv = Cli("scan --csv " + image + " " + c.args, &st);
        EXPECT_EQ(st, c.status);
        if (c.status) continue;
        std::string names;
        std::istringstream in(csv);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            const size_t a = line.find(',', line.find(',') + 1);
            names += line.substr(a + 1, line.find(',', a + 1) - a - 1) + "\n";
        }
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
}  // namespace salvora
