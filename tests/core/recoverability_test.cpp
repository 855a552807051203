// SPDX-License-Identifier: GPL-3.0-or-later
// Which of a deleted file's clusters now hold other files' data, on volumes
// ntfs-3g filled after deleting (tests/data/make_overwrite_fixture.sh), with
// The Sleuth Kit (blkstat, ifind -a -d) and ntfsundelete as oracles, and on
// volumes whose $Bitmap is damaged or gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/filetype/signature_table.h"
#include "core/ntfs/mft_record.h"
#include "core/recoverability/content_check.h"
#include "core/recovery/recover.h"
#include "core/scan/scanner.h"
#include "fixtures.h"
#include "recovery_test_util.h"
#include "temp_dir.h"

namespace salvora {
namespace {

// Reads a tab-separated file from the test data directory and skips its first line as a header. A
// missing file gives no rows.
std::vector<std::vector<std::string>> ReadTsv(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(std::string(SALVORA_TEST_DATA_DIR) + "/" + file);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
        // getline drops an empty field after a trailing tab, so it is added back: "a\tb\t" gives
        // {"a", "b", ""}.
        if (line.back() == '\t') f.emplace_back();
        rows.push_back(std::move(f));
    }
    return rows;
}

struct Scanned {
    std::vector<DeletedFileInfo> files;
    RecoverabilityReport report;
    // Finds the first file with this record number by linear search. The optional row receives its
    // index, which is the report row that Detail takes.
    const DeletedFileInfo* ByRecord(uint64_t rec, size_t* row = nullptr) const {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].RecordNumber == rec) {
                if (row) *row = i;
                return &files[i];
            }
        return nullptr;
    }
};

class Collect final : public ScanSink {
public:
    // Batches are appended in arrival order, so file indices match the report's row numbers.
    void OnFiles(std::vector<DeletedFileInfo>&& b) override {
        for (auto& f : b) out.files.push_back(std::move(f));
    }
    void OnRecoverability(RecoverabilityReport&& r) override {
        // The states are written into the gathered files before the report is moved away; told
        // shows that the report came at all.
        ApplyRecoverability(out.files, r);
        out.report = std::move(r);
        told = true;
    }
    Scanned out;
    bool told = false;
};

// One scan with default options; the report must arrive by the time ScanMFT returns.
Scanned Scan(const Volume& v) {
    Collect sink;
    ScanMFT(v, sink);
    EXPECT_TRUE(sink.told);
    return std::move(sink.out);
}

// ntfsundelete -s: the percentage it gives each record.
std::map<uint64_t, int> UndeletePercent(const std::string& image) {
    // Keeps only lines whose third token ends in '%', so headers and other lines are skipped; stoi
    // stops at the '%', so "73 F 42%" maps 73 to 42. A later line for the same record replaces an
    // earlier one.
    std::map<uint64_t, int> out;
    std::ifstream in(std::string(SALVORA_TEST_DATA_DIR) + "/" + image + ".ntfsundelete.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        uint64_t rec;
        std::string flags, pct;
        if (ls >> rec >> flags >> pct && !pct.empty() && pct.back() == '%') out[rec] = std::stoi(pct);
    }
    return out;
}

class OverwriteFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(OverwriteFixture, StatesBytesAndOwnersAgreeWithTheOracles) {
    const std::string name = GetParam();
    const std::string image = test::UnpackedImage(name + ".img.gz");
    ASSERT_FALSE(image.empty());
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    const Volume& v = *prepared.volume;
    const uint32_t cs = v.boot.bytesPerCluster;
    const Scanned s = Scan(v);
    EXPECT_TRUE(s.report.bitmapComplete);
    EXPECT_GT(s.report.mapIntervals, 0u);
    // Columns as used here: manifest 0 record, 1 name, 2 size, 3 expected state key; clusters 0
    // record, 1 VCN, 2 LCN, 3 "a" for allocated, 4 comma-separated owner records.
    const auto manifest = ReadTsv(name + ".manifest.tsv");
    const auto clusters = ReadTsv(name + ".clusters.tsv");
    const auto undelete = UndeletePercent(name);
    std::set<uint64_t> deleted;
    // Owners that are themselves deleted records are left out of the live owners below.
    for (const auto& m : manifest) deleted.insert(std::stoull(m[0]));

    // The bitmap agrees with blkstat on every cluster of every deleted file.
    const VolumeRecordReader reader(v);
    // Loaded apart from the scan, so the bitmap reader is checked on its own.
    const ntfs::BitmapLoad bitmap = ntfs::LoadVolumeBitmap(reader);
    for (const auto& c : clusters)
        EXPECT_EQ(bitmap.bitmap.State(std::stoull(c[2])),
                  c[3] == "a" ? ntfs::ClusterState::Allocated : ntfs::ClusterState::Free)
            << name << " cluster " << c[2];

    for (const auto& m : manifest) {
        const uint64_t rec = std::stoull(m[0]);
        SCOPED_TRACE(name + " " + m[1]);
        size_t row = 0;
        const DeletedFileInfo* f = s.ByRecord(rec, &row);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(StateKey(f->State), m[3]);
        const uint64_t size = std::stoull(m[2]);

        // Bytes: allocated clusters are overwritten, the rest is not.
        uint64_t allocBytes = 0, freeClusters = 0, n = 0;
        std::set<uint64_t> liveOwners;
        for (const auto& c : clusters) {
            if (std::stoull(c[0]) != rec) continue;
            ++n;
            const uint64_t vcn = std::stoull(c[1]);
            // Each cluster counts only the file bytes that fall in it. With a 4096-byte cluster
            // and a 5000-byte file, VCN 0 counts 4096 and VCN 1 counts 5000 - 4096 = 904.
            const uint64_t bytes = std::min<uint64_t>(size, (vcn + 1) * cs) - vcn * cs;
            if (c[3] == "a") allocBytes += bytes;
            else ++freeClusters;
            std::istringstream os(c[4]);
            for (std::string o; std::getline(os, o, ',');)
                if (!deleted.count(std::stoull(o))) liveOwners.insert(std::stoull(o));
        }
        EXPECT_EQ(f->OverwrittenBytes, allocBytes);
        // ntfsundelete counts free clusters, whoever else claims them.
        if (undelete.count(rec) && n) {
            // Whole percent, rounded down: 1 free cluster of 3 gives 33.
            EXPECT_EQ(undelete.at(rec), static_cast<int>(freeClusters * 100 / n));
        }
        if (f->State == FileState::PartlyOverwritten) {
            const uint64_t free = size - allocBytes;
            // Checked by bytes, not clusters: size 5000 with 904 overwritten leaves 4096, which
            // gives 81.
            EXPECT_EQ(f->IntactPercent, free * 100 / size);
        }

        // Owners: the live records ifind -a -d names for its clusters.
        const RecoverabilityDetail* d = s.report.Detail(row);
        std::set<uint64_t> owners;
        if (d) owners.insert(d->owners.begin(), d->owners.end());
        // Owners are compared only when the live set has at most kMaxOwners members; larger sets
        // are not compared.
        if (liveOwners.size() <= kMaxOwners) {
            EXPECT_EQ(owners, liveOwners);
        }
        if (d) {
            // Every named owner path must start with "/fill_", the prefix of the files that filled
            // the volume.
            for (const std::string& p : d->ownerPaths) EXPECT_EQ(p.rfind("/fill_", 0), 0u) << p;
        }
        // A maybe-overwritten file names the deleted file freed after it.
        if (f->State == FileState::MaybeOverwritten) {
            ASSERT_NE(d, nullptr);
            // claimant is a record number, and it must belong to a deleted file found in the same
            // scan.
            const DeletedFileInfo* later = s.ByRecord(d->claimant);
            ASSERT_NE(later, nullptr);
            EXPECT_EQ(later->FileName, "q.txt");
        }
    }
}

TEST_P(OverwriteFixture, ContentCheckAndRecoveryOfOverwrittenFiles) {
    const std::string name = GetParam();
    const std::string image = test::UnpackedImage(name + ".img.gz");
    ASSERT_FALSE(image.empty());
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    const Volume& v = *prepared.volume;
    const Scanned s = Scan(v);
    const SignatureLines lines = LoadSignatureTable();
    struct Case {
        const char* file;
        ContentVerdict verdict;
    };
    // photo.jpg's first cluster now holds a live file's text; renamed.jpg
    // is a PNG; real.jpg starts as a JPEG; b.bin has no signature to go by.
    for (const Case& c : {Case{"photo.jpg", ContentVerdict::Mismatch}, Case{"renamed.jpg", ContentVerdict::Mismatch},
                          Case{"real.jpg", ContentVerdict::Ok}, Case{"b.bin", ContentVerdict::Unknown}}) {
        // The first deleted file with this exact name is checked.
        const auto it = std::find_if(s.files.begin(), s.files.end(),
                                     [&](const DeletedFileInfo& f) { return f.FileName == c.file; });
        ASSERT_NE(it, s.files.end()) << c.file;
        EXPECT_EQ(CheckContent(v, *it, lines), c.verdict) << c.file;
    }

    // Overwritten files are written in full and count as failed; the rest as recovered.
    test::TempDir dir;
    for (const DeletedFileInfo& f : s.files) {
        SCOPED_TRACE(f.FileName);
        // Every deleted file is recovered into the same folder, and even a failed one leaves a
        // file of the full size.
        const RecoverOutcome r = RecoverToFolder(v, f, dir.path().string());
        const bool taken = f.State == FileState::PartlyOverwritten || f.State == FileState::Overwritten;
        EXPECT_EQ(r.ok, !taken);
        ASSERT_FALSE(r.path.empty());
        EXPECT_EQ(std::filesystem::file_size(r.path), f.Size);
        if (taken) {
            EXPECT_EQ(FailureReason(r), "部分数据已被覆盖");
        }
    }
}

// The extensions gathered once answer as the table line by line does;
// an order asked to stop gives no rows.
TEST(Recoverability, ContentCheckPicksFilesByTheTablesExtensions) {
    const SignatureLines lines = LoadSignatureTable();
    ASSERT_FALSE(lines.empty());
    const SignatureExtensions extensions(lines);
    // The names cover case, several dots, leading and trailing dots, a stream suffix, an empty
    // name and non-ASCII text; the gathered set must match the line-by-line lookup on each.
    for (const char* name : {"a.jpg", "A.JPG", "photo.Jpeg", "x.tar.gz", "doc.pdf", "b.bin", "noext", "trail.",
                             ".jpg", "a.jpg.", "名字.png", "a.JPG:stream", "a.", "", "..", "a.docx"}) {
        EXPECT_EQ(extensions.Has(name), HasSignatureFor(name, lines)) << name;
    }
    EXPECT_TRUE(extensions.Has("A.JPG"));
    EXPECT_FALSE(extensions.Has("noext"));

    std::vector<DeletedFileInfo> rows(10000);
    // Odd rows are a.jpg and even rows a.zzz, so 5000 have a signature; row 1 is marked
    // overwritten and left out, which gives 10000 / 2 - 1 = 4999.
    for (size_t i = 0; i < rows.size(); ++i) rows[i].FileName = i % 2 ? "a.jpg" : "a.zzz";
    rows[1].State = FileState::Overwritten;
    auto at = [&](size_t i) -> const DeletedFileInfo& { return rows[i]; };
    EXPECT_EQ(ContentCheckOrder(rows.size(), at, {}, lines).size(), rows.size() / 2 - 1);
    // With stop already set, no rows are returned at all.
    const std::atomic<bool> stop = true;
    EXPECT_TRUE(ContentCheckOrder(rows.size(), at, {}, lines, &stop).empty());
}

INSTANTIATE_TEST_SUITE_P(Images, OverwriteFixture,
                         ::testing::Values("overwrite_c512", "overwrite_c4096", "overwrite_c65536"));

// $Bitmap edited: gone, shorter than the volume, its run past the end. No
// non-resident file may then be called intact.
TEST(Recoverability, DamagedBitmapGivesUnknownNeverIntact) {
    const std::string image = test::UnpackedImage("overwrite_c4096.img.gz");
    ASSERT_FALSE(image.empty());
    const auto original = test::ReadFileBytes(image);
    auto prepared = PrepareVolume(image);
    ASSERT_TRUE(prepared.ok());
    // Byte position of the $Bitmap record in the image, and the record size, used to edit that
    // record in place.
    const uint64_t pos = *prepared.volume->RecordPosition(ntfs::kBitmapRecord);
    const uint32_t rs = prepared.volume->recordSize;

    // Returns the record-relative offset of the unnamed $DATA attribute, or 0 when there is none.
    auto dataAttr = [&](std::vector<std::byte>& bytes) -> uint32_t {
        ntfs::AttributeIterator it(std::span<const std::byte>(bytes.data() + pos, rs));
        while (auto a = it.Next())
            if (a->type == ntfs::kAttrData && a->unnamed()) return a->offset;
        return 0;
    };
    // Writes val as 8 little-endian bytes at byte at.
    auto put64 = [](std::vector<std::byte>& b, uint64_t at, uint64_t val) {
        for (int i = 0; i < 8; ++i) b[at + i] = std::byte(static_cast<uint8_t>(val >> (8 * i)));
    };
    struct Edit {
        const char* name;
        std::function<void(std::vector<std::byte>&)> apply;
        bool someKnown;  // the bitmap still covers the files' clusters
    };
    const Edit edits[] = {
        {"missing", [&](auto& b) { b[pos] = std::byte{'X'}; }, false},
        // 40 bytes cover clusters 0-319; the files lie above 350.
        {"short", [&](auto& b) { const uint32_t a = dataAttr(b); put64(b, pos + a + 48, 40); put64(b, pos + a + 56, 40); },
         false},
        {"run_past_end", [&](auto& b) {
             const uint32_t a = dataAttr(b);
             // The run list offset is read as one byte from offset 32 of the attribute and added
             // to the attribute's offset.
             const uint32_t runs = a + static_cast<uint32_t>(std::to_integer<uint8_t>(b[pos + a + 32]));
             // The first six bytes of the run list are overwritten with a fixed run; the edit is
             // named for a run past the volume's end.
             const uint8_t list[] = {0x31, 0x01, 0x00, 0x00, 0x10, 0x00};
             for (size_t i = 0; i < sizeof list; ++i) b[pos + runs + i] = std::byte{list[i]};
         }, false},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        // Each edit starts from a fresh copy of the untouched image and is scanned from memory.
        auto bytes = original;
        e.apply(bytes);
        auto edited = PrepareVolume(std::make_shared<MemorySource>(std::move(bytes)), e.name);
        ASSERT_TRUE(edited.ok());
        const Scanned s = Scan(*edited.volume);
        EXPECT_FALSE(s.report.bitmapComplete);
        for (const DeletedFileInfo& f : s.files) {
            // Resident and empty files have no clusters for the bitmap to decide.
            if (f.Resident || f.Size == 0) continue;
            // Live owners still say "overwritten"; nothing is intact on a guess.
            EXPECT_NE(f.State, FileState::Intact) << f.FileName;
            EXPECT_NE(f.State, FileState::MaybeOverwritten) << f.FileName;
            // A file with no bytes proven overwritten must stay Unknown.
            if (f.OverwrittenBytes == 0) {
                EXPECT_EQ(f.State, FileState::Unknown) << f.FileName;
            }
        }
    }
}

// A sink may take each file's state on its own instead of in the report's
// rows: every row once, the same state, bytes and first cluster, and the
// report the same otherwise.
TEST(Recoverability, StatesOneByOneAreTheReportsRows) {
    // Opts into per-file states. It counts the files, keeps the first state seen for each row and
    // counts any row that is given twice.
    struct OneByOne final : ScanSink {
        size_t files = 0;
        std::map<uint64_t, RowRecoverability> states;
        size_t repeated = 0;
        RecoverabilityReport report;
        void OnFiles(std::vector<DeletedFileInfo>&& b) override { files += b.size(); }
        bool TakesStatesOneByOne() const override { return true; }
        void OnFileState(uint64_t row, const RowRecoverability& s) override {
            if (!states.emplace(row, s).second) ++repeated;
        }
        void OnRecoverability(RecoverabilityReport&& r) override { report = std::move(r); }
    };
    for (const char* name : {"overwrite_c512", "overwrite_c4096", "overwrite_c65536", "attrlist_amp"}) {
        SCOPED_TRACE(name);
        const std::string image = test::UnpackedImage(std::string(name) + ".img.gz");
        // A missing image is handled by SALVORA_NEEDS.
        if (image.empty()) SALVORA_NEEDS(name);
        auto prepared = PrepareVolume(image);
        ASSERT_TRUE(prepared.ok());
        const Scanned whole = Scan(*prepared.volume);
        OneByOne each;
        ScanMFT(*prepared.volume, each);
        // When states are given one by one, the report at the end carries no rows.
        EXPECT_TRUE(each.report.rows.empty());
        EXPECT_EQ(each.repeated, 0u);
        ASSERT_EQ(each.files, whole.files.size());
        // There must be exactly one state for each row of the whole-scan report.
        ASSERT_EQ(each.states.size(), whole.report.rows.size());
        for (const auto& [row, s] : each.states) {
            ASSERT_LT(row, whole.report.rows.size());
            const RowRecoverability& w = whole.report.rows[row];
            EXPECT_EQ(s.state, w.state) << row;
            EXPECT_EQ(s.intactPercent, w.intactPercent) << row;
            EXPECT_EQ(s.intactBytes, w.intactBytes) << row;
            EXPECT_EQ(s.overwrittenBytes, w.overwrittenBytes) << row;
            EXPECT_EQ(s.firstLcn, w.firstLcn) << row;
        }
        EXPECT_EQ(each.report.details.size(), whole.report.details.size());
        EXPECT_EQ(each.report.rule, whole.report.rule);
    }
}

// Two walks (WorkOutStates, then ScanMFT given its states) give out the same
// files in the same order with the same states and details as one walk that
// assesses at the end; with or without streams, and with the first walk
// resolving no folders. A file whose record differs from the first walk's
// is left Unknown instead of taking another file's state.
TEST(Recoverability, SecondWalkGivesEachFileTheFirstWalksState) {
    // Collects files and details as they stream. Any assessment at the end fails the test, because
    // the states come from the first walk.
    struct Stream final : ScanSink {
        Scanned out;
        void OnFiles(std::vector<DeletedFileInfo>&& b) override {
            for (auto& f : b) out.files.push_back(std::move(f));
        }
        void OnFileDetail(RecoverabilityDetail&& d) override {
            // Each before the batch that holds its file.
            EXPECT_GE(d.row, out.files.size());
            out.report.details.push_back(std::move(d));
        }
        void OnRecoverability(RecoverabilityReport&&) override { ADD_FAILURE() << "no assessment at the end"; }
    };
    struct Progress final : ScanSink {
        // Counts files; the first walk must give out none.
        size_t files = 0;
        void OnFiles(std::vector<DeletedFileInfo>&& b) override { files += b.size(); }
    };
    for (const char* name : {"overwrite_c512", "overwrite_c4096", "overwrite_c65536", "attrlist_amp", "streams",
                             "fragmented_mft", "folders"}) {
        const std::string image = test::UnpackedImage(std::string(name) + ".img.gz");
        if (image.empty()) SALVORA_NEEDS(name);
        auto prepared = PrepareVolume(image);
        ASSERT_TRUE(prepared.ok());
        for (const bool streams : {false, true}) {
            SCOPED_TRACE(std::string(name) + (streams ? " with streams" : ""));
            ScanOptions options;
            options.streams = streams;
            Collect one;
            ScanMFT(*prepared.volume, one, nullptr, options);
            const Scanned& whole = one.out;

            KnownStates known;
            Progress progress;
            ScanOptions first = options;
            // The first walk skips folder resolution, yet the second walk's folders must still
            // match the reference.
            first.resolveFolders = false;
            // Fills known with the states; it must be complete and count every deleted file,
            // though it may hold fewer file entries.
            const ScanStats s1 = WorkOutStates(*prepared.volume, known, progress, nullptr, first);
            EXPECT_EQ(progress.files, 0u);
            EXPECT_TRUE(known.complete);
            EXPECT_EQ(s1.DeletedFiles, whole.files.size());
            EXPECT_LE(known.files.size(), whole.files.size());

            Stream two;
            // The second walk uses the first walk's states.
            options.knownStates = &known;
            ScanMFT(*prepared.volume, two, nullptr, options);
            ASSERT_EQ(two.out.files.size(), whole.files.size());
            for (size_t i = 0; i < whole.files.size(); ++i) {
                const DeletedFileInfo &a = whole.files[i], &b = two.out.files[i];
                ASSERT_EQ(a.RecordNumber, b.RecordNumber) << i;
                EXPECT_EQ(a.FileName, b.FileName) << i;
                EXPECT_EQ(a.Folder.Text(), b.Folder.Text()) << i;
                EXPECT_EQ(a.State, b.State) << i;
                EXPECT_EQ(a.IntactPercent, b.IntactPercent) << i;
                EXPECT_EQ(a.IntactBytes, b.IntactBytes) << i;
                EXPECT_EQ(a.OverwrittenBytes, b.OverwrittenBytes) << i;
            }
            ASSERT_EQ(two.out.report.details.size(), whole.report.details.size());
            for (size_t i = 0; i < whole.report.details.size(); ++i) {
                const RecoverabilityDetail &a = whole.report.details[i], &b = two.out.report.details[i];
                EXPECT_EQ(a.row, b.row);
                EXPECT_EQ(a.record, b.record);
                EXPECT_EQ(a.owners, b.owners);
                EXPECT_EQ(a.claimant, b.claimant);
                EXPECT_EQ(a.maybeBytes, b.maybeBytes);
                EXPECT_EQ(a.unknownBytes, b.unknownBytes);
            }

            // The first walk's entry for a file names another record.
            if (known.files.empty()) continue;
            const uint64_t moved = known.records[0];
            // No record has number UINT64_MAX, so only that file can differ; it must come out
            // Unknown with no intact bytes, and at most one file may differ.
            known.records[0] = UINT64_MAX;
            Stream changed;
            ScanMFT(*prepared.volume, changed, nullptr, options);
            ASSERT_EQ(changed.out.files.size(), whole.files.size());
            size_t unknown = 0;
            for (size_t i = 0; i < whole.files.size(); ++i) {
                const DeletedFileInfo &a = whole.files[i], &b = changed.out.files[i];
                if (b.State == a.State) continue;
                EXPECT_EQ(b.RecordNumber, moved) << i;
                EXPECT_EQ(b.State, FileState::Unknown) << i;
                EXPECT_EQ(b.IntactBytes, 0u) << i;
                ++unknown;
            }
            EXPECT_LE(unknown, 1u);
        }
    }
}

}  // namespace
}  // namespace salvora
