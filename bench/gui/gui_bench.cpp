// SPDX-License-Identifier: GPL-3.0-or-later
// GUI figure: a scan into the main window, offscreen. Reports rows per second
// into the list, the longest time the UI thread was blocked (one batch and
// its repaint; then Select all, and the start of a recovery of every row),
// the heap a row costs beyond the engine's own records, and the time the
// window takes to close with every row in it.
//
//   gui_bench [--files N] [--image PATH] [--keep] [--name-filter PATTERN]
//
// Without --image it writes a volume of N deleted files (default 1000000)
// to $TMPDIR and removes it afterwards (unless --keep).
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QAction>
#include <QTimer>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/platform/platform.h"
#include "core/scan/scanner.h"
#include "core/scan/volume.h"
#include "record_builder.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"
#include "ui/main/large_blocks.h"

using namespace salvora;

namespace {

constexpr uint32_t kCluster = 4096;
constexpr uint32_t kRecord = 1024;
constexpr uint64_t kMftLcn = 16;
constexpr uint64_t kFirstFile = 16;  // records 0..15 are system files

// CPU time of the calling thread: what the UI thread itself spent, without
// the time other processes held the processor.
qint64 ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint64_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void Put(std::vector<uint8_t>& v, size_t off, uint64_t x, int width) {
    for (int i = 0; i < width; ++i) v[off + i] = static_cast<uint8_t>(x >> (8 * i));
}

// One data run: header (offset bytes << 4 | length bytes), length, LCN.
std::vector<uint8_t> SingleRun(uint64_t clusters, uint64_t lcn) {
    std::vector<uint8_t> r{0x48};
    for (int i = 0; i < 8; ++i) r.push_back(static_cast<uint8_t>(clusters >> (8 * i)));
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(lcn >> (8 * i)));
    r.push_back(0);
    return r;
}

void Write(std::ofstream& out, const std::vector<std::byte>& rec) {
    out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
}

// A volume: boot sector, then an MFT of system records and `files` deleted
// files in the root, with a mix of extensions and sizes (every 16th empty).
bool WriteVolume(const std::string& path, uint64_t files) {
    const uint64_t records = kFirstFile + files;
    const uint64_t mftBytes = records * kRecord;
    const uint64_t mftClusters = (mftBytes + kCluster - 1) / kCluster;
    const uint64_t totalClusters = kMftLcn + mftClusters + 16;

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::vector<uint8_t> boot(kCluster * kMftLcn, 0);
    std::memcpy(boot.data() + 3, "NTFS    ", 8);
    Put(boot, 11, 512, 2);
    Put(boot, 13, kCluster / 512, 1);
    Put(boot, 40, totalClusters * (kCluster / 512) - 1, 8);
    Put(boot, 48, kMftLcn, 8);
    Put(boot, 56, 2, 8);
    Put(boot, 64, 0xF6, 1);  // 2^10-byte records
    boot[510] = 0x55;
    boot[511] = 0xAA;
    out.write(reinterpret_cast<const char*>(boot.data()), static_cast<std::streamsize>(boot.size()));

    const uint64_t t = 132000000000000000ULL;
    for (uint64_t n = 0; n < kFirstFile; ++n) {
        if (n == 0) {
            Write(out, test::RecordBuilder(kRecord, 1, 1)
                           .StandardInfo(t, t, t, t)
                           .FileName(u"$MFT", 3, 5)
                           .NonResidentData(SingleRun(mftClusters, kMftLcn), mftBytes, mftClusters * kCluster,
                                            mftBytes)
                           .Build());
        } else if (n == 5) {
            Write(out, test::RecordBuilder(kRecord, 3, 5).StandardInfo(t, t, t, t).FileName(u".", 3, 5).Build());
        } else {
            Write(out, std::vector<std::byte>(kRecord));
        }
    }
    const char16_t* exts[] = {u".txt", u".jpg", u".doc", u".pdf", u".png", u".zip", u".log", u".dat",
                              u".xls", u".mp3", u".JPG", u".html", u".c", u".h", u"", u".tar.gz"};
    for (uint64_t i = 0; i < files; ++i) {
        std::u16string name = u"file";
        for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
        name += exts[i % 16];
        const size_t size = (i % 16 == 3) ? 0 : 40 + i % 200;
        Write(out, test::RecordBuilder(kRecord, 0, 2)
                       .StandardInfo(t + i, t + i, t + i, t + i)
                       .FileName(name, 1, 5)
                       .ResidentData(std::vector<uint8_t>(size, 0x61))
                       .Build());
    }
    std::vector<char> tail(16 * kCluster + mftClusters * kCluster - mftBytes, 0);
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    return static_cast<bool>(out);
}

class CollectSink final : public ScanSink {
public:
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        for (auto& f : batch) files.push_back(std::move(f));
    }
    std::vector<DeletedFileInfo> files;
};

}  // namespace

int main(int argc, char** argv) {
    platform::PreferLargeMemoryPages(argv);  // as the program does
    uint64_t files = 1000000;
    std::string image;
    bool keep = false;
    std::string nameFilter;  // a filter set before the scan: rows stream in filtered
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc) files = std::stoull(argv[++i]);
        else if (!std::strcmp(argv[i], "--image") && i + 1 < argc) image = argv[++i];
        else if (!std::strcmp(argv[i], "--keep")) keep = true;
        else if (!std::strcmp(argv[i], "--name-filter") && i + 1 < argc) nameFilter = argv[++i];
        else {
            std::fprintf(stderr, "usage: gui_bench [--files N] [--image PATH] [--keep] [--name-filter PATTERN]\n");
            return 2;
        }
    }
    ui::KeepLargeBlocksMapped();  // as the program does
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));

    bool made = false;
    if (image.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        image = (std::filesystem::path(tmp ? tmp : "/tmp") / "salvora_gui_bench.img").string();
        std::fprintf(stderr, "writing %llu deleted files to %s\n", (unsigned long long)files, image.c_str());
        if (!WriteVolume(image, files)) {
            std::fprintf(stderr, "gui_bench: cannot write %s\n", image.c_str());
            return 1;
        }
        made = true;
    }

    // The engine alone: what its own records cost on the heap.
    uint64_t engineBytes = 0, engineRows = 0;
    double engineSeconds = 0;
    {
        auto prepared = PrepareVolume(image);
        if (!prepared.ok()) {
            std::fprintf(stderr, "gui_bench: %s: %s\n", image.c_str(), prepared.failure.reason.c_str());
            return 1;
        }
        const uint64_t before = HeapInUse();
        CollectSink sink;
        QElapsedTimer t;
        t.start();
        ScanMFT(*prepared.volume, sink);
        engineSeconds = t.nsecsElapsed() / 1e9;
        engineRows = sink.files.size();
        engineBytes = HeapInUse() - before;
    }

    QApplication app(argc, argv);
    auto owned = std::make_unique<ui::frm_Main>(Settings{});
    ui::frm_Main& window = *owned;
    window.show();
    if (!nameFilter.empty()) {
        FileFilter filter;
        filter.name = nameFilter;
        window.Model()->SetFilter(filter);
    }

    // The UI thread's longest stall: gaps between ticks of a 1 ms timer.
    QElapsedTimer clock;
    qint64 lastTick = 0, longestGapNs = 0, lastCpu = 0, longestCpuNs = 0;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    // Rows in the list when the longest block ended: early blocks are
    // start-up work, late ones grow with the list.
    int longestAtRows = 0;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = ThreadCpuNs();
        longestGapNs = std::max(longestGapNs, now - lastTick);
        if (cpu - lastCpu > longestCpuNs) longestAtRows = window.Model()->rowCount();
        longestCpuNs = std::max(longestCpuNs, cpu - lastCpu);
        lastTick = now;
        lastCpu = cpu;
    });

    uint64_t before = 0;
    qint64 lastRowNs = 0;
    int batches = 0;
    QObject::connect(window.Model(), &QAbstractItemModel::rowsInserted, [&] {
        ++batches;
        lastRowNs = clock.nsecsElapsed();
    });
    bool finished = false;
    QObject::connect(&window, &ui::frm_Main::ScanFinished, [&](bool walked) {
        finished = true;
        if (!walked) QApplication::exit(1);
    });
    // Done once the scan has ended and the timer delivered the last rows.
    QTimer done;
    done.setInterval(50);
    // Then the start of a recovery of every row: the UI thread's longest
    // block from the command until the worker has run for a second; the
    // recovery is then stopped (a million files are not written here).
    const std::string target = (std::filesystem::path(image).parent_path() / "salvora_gui_bench_out").string();
    qint64 scanGapNs = 0, scanCpuNs = 0, selectGapNs = 0, selectCpuNs = 0;
    int scanLongestAtRows = 0;
    bool recovering = false;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (recovering || !finished || window.Model()->TotalRows() < static_cast<int>(engineRows)) return;
        recovering = true;
        scanGapNs = longestGapNs;
        scanCpuNs = longestCpuNs;
        scanLongestAtRows = longestAtRows;
        std::filesystem::create_directories(target);
        window.SetChoosers([](QWidget*, const QString&, const QString&) { return QString(); },
                           [&](QWidget*) { return QString::fromStdString(target); });
        window.Recovery().SetConfirm([](QWidget*, const QString&) { return true; });
        // Select all first, measured on its own: the selection and its
        // repaint are over before the command is measured.
        longestGapNs = longestCpuNs = 0;
        lastTick = clock.nsecsElapsed();
        lastCpu = ThreadCpuNs();
        window.findChild<QAction*>(QStringLiteral("mnuSelectAll"))->trigger();  // Ctrl+A
        QTimer::singleShot(500, [&] {
            selectGapNs = longestGapNs;
            selectCpuNs = longestCpuNs;
            longestGapNs = longestCpuNs = 0;
            lastTick = clock.nsecsElapsed();
            lastCpu = ThreadCpuNs();
            window.Button(11)->trigger();  // 恢复多个文件
            if (!window.Recovering()) {
                std::fprintf(stderr, "gui_bench: the recovery did not start\n");
                QApplication::exit(1);
                return;
            }
            QTimer::singleShot(1000, [&] { window.findChild<QAction*>(QStringLiteral("mnuStopScan"))->trigger(); });
        });
    });
    QObject::connect(&window, &ui::frm_Main::RecoveryFinished, [&] { QApplication::exit(0); });

    QTimer::singleShot(200, [&] {
        before = HeapInUse();
        clock.start();
        lastTick = 0;
        lastCpu = ThreadCpuNs();
        watchdog.start();
        done.start();
        window.ShellScanMFT(QString::fromStdString(image));
    });
    const int rc = QApplication::exec();
    watchdog.stop();
    const qint64 recoverGapNs = longestGapNs, recoverCpuNs = longestCpuNs;
    longestGapNs = scanGapNs;
    longestCpuNs = scanCpuNs;
    std::filesystem::remove_all(target);
    const uint64_t after = HeapInUse();
    const int rows = window.Model()->TotalRows();
    // Closing: the window goes with its list, its table and the workers
    // still running (the content check), as when the user closes it.
    QElapsedTimer closing;
    closing.start();
    const qint64 closeCpu = ThreadCpuNs();
    window.close();
    owned.reset();
    const double closeMs = closing.nsecsElapsed() / 1e6, closeCpuMs = (ThreadCpuNs() - closeCpu) / 1e6;
    if (made && !keep) std::filesystem::remove(image);
    if (rc != 0 || rows == 0) {
        std::fprintf(stderr, "gui_bench: the scan did not fill the list\n");
        return 1;
    }

    const double seconds = lastRowNs / 1e9;
    const double perRow = (static_cast<double>(after) - static_cast<double>(before) - static_cast<double>(engineBytes)) / rows;
    std::printf("gui: %d rows in %.2f s (engine alone %.2f s): %.0f rows/s into the window, %d batches\n", rows,
                seconds, engineSeconds, rows / seconds, batches);
    std::printf("gui: longest UI-thread block %.1f ms of its own work (target < 50 ms), %.1f ms wall clock; "
                "it ended with %d rows in the list\n",
                longestCpuNs / 1e6, longestGapNs / 1e6, scanLongestAtRows);
    std::printf("gui: select all %d rows: longest UI-thread block %.1f ms of its own work (target < 50 ms), "
                "%.1f ms wall clock\n",
                rows, selectCpuNs / 1e6, selectGapNs / 1e6);
    std::printf("gui: start of a recovery of all %d rows: longest UI-thread block %.1f ms of its own work "
                "(target < 50 ms), %.1f ms wall clock\n",
                rows, recoverCpuNs / 1e6, recoverGapNs / 1e6);
    std::printf("gui: memory per row %.0f bytes beyond the engine's %.0f bytes per record (target <= 32)\n", perRow,
                static_cast<double>(engineBytes) / engineRows);
    std::printf("gui: close the window with %d rows: %.1f ms wall clock, %.1f ms of its own work (target <= 300 ms)\n",
                rows, closeMs, closeCpuMs);
    return 0;
}
