// SPDX-License-Identifier: GPL-3.0-or-later
// salvora-cli carve and recover --carved over the deep-scan fixture volume.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "recovery_test_util.h"

namespace fs = std::filesystem;

namespace salvora {
namespace {

using namespace test;

class CarveCli : public ::testing::Test {
protected:
    void SetUp() override {
        image = UnpackedImage("carve/carve.img.gz");
        if (image.empty()) SALVORA_NEEDS("carve.img.gz");
    }
    std::string image;
};

// One row per find, in cluster order, with the columns the issue names.
TEST_F(CarveCli, ListsFindsAsCsvAndJson) {
    const CliRun csv = RunCli("carve " + ShellQuote(image) + " --csv --quiet");
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_GT(csv.lines.size(), 40u);
    EXPECT_EQ(csv.lines[0], "cluster,size,type,state");
    EXPECT_NE(std::find(csv.lines.begin(), csv.lines.end(), "2573,44089,png,complete"), csv.lines.end());
    EXPECT_NE(std::find(csv.lines.begin(), csv.lines.end(), "2689,1418,docx,complete"), csv.lines.end());
    const CliRun json = RunCli("carve " + ShellQuote(image) + " --json --quiet --type document --type jpg");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(std::find(json.lines.begin(), json.lines.end(),
                        R"({"cluster":2689,"size":1418,"type":"docx","state":"complete"})"),
              json.lines.end());
    for (const auto& l : json.lines)
        EXPECT_TRUE(l.find("\"docx\"") != std::string::npos || l.find("\"jpg\"") != std::string::npos ||
                    l.find("\"pdf\"") != std::string::npos || l.find("\"doc") != std::string::npos ||
                    l.find("\"xls") != std::string::npos || l.find("\"ppt") != std::string::npos ||
                    l.find("\"od") != std::string::npos || l.find("\"rtf\"") != std::string::npos ||
                    l.find("\"msg\"") != std::string::npos || l.find("\"epub\"") != std::string::npos)
            << l;
    EXPECT_EQ(RunCli("carve " + ShellQuote(image) + " --type nothing").status, 2);
}

TEST_F(CarveCli, RecoversFindsByCluster) {
    TempDir out;
    const CliRun r = RunCli("recover " + ShellQuote(image) + " --to " + ShellQuote(out.path().string()) +
                         " --carved 2689,2640 --carved 3 --carved 2573 --json --quiet");
    EXPECT_EQ(r.status, 3) << r.err;  // cluster 3 holds no find
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0].rfind("{\"cluster\":2573,\"name\":\"簇2573.png\"", 0), 0u) << r.lines[0];
    EXPECT_EQ(r.lines[1].rfind("{\"cluster\":2640,\"name\":\"簇2640.pdf\"", 0), 0u) << r.lines[1];
    EXPECT_EQ(r.lines[3].rfind("{\"cluster\":3,", 0), 0u) << r.lines[3];
    // The names are UTF-8: File() keeps them so where Windows would read a
    // narrow path in its ANSI code page.
    EXPECT_EQ(Sha256OfFile(out.File("簇2689.docx")),
              "8144883057b2608cd6ec37ed437fb246c65c9b47089fd640de92b3b34221792b");
    EXPECT_TRUE(fs::exists(Utf8Path(out.File("簇2640.pdf"))));
    // Joined across the live clusters between its pieces.
    EXPECT_EQ(Sha256OfFile(out.File("簇2573.png")),
              "523a35448fdea06253da688cecc4be6b9779e2ae66dd6529624d7a183a1255c1");
}

}  // namespace
}  // namespace salvora
