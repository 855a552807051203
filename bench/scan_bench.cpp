// SPDX-License-Identifier: GPL-3.0-or-later
// Scan speed on one image: the MFT walk (records per second, with and without
// folder resolution) against two reads of all of $MFT's bytes: through the
// same path the walk reads with (Volume::ReadMftBytes), and the floor: a bare
// C loop that preads the MFT's extents from the image file in large pieces
// and checks each record's signature and flags, nothing else. Also the peak
// memory of the process.
// Each phase is timed by the wall clock and by the CPU time of the process
// (user + system): on a machine busy with other work the CPU figure is the
// steadier one.
// Usage: scan_bench IMAGE [RUNS]   (best of RUNS, default 3, after a warm-up)
// The last line is machine-readable for bench/run.sh.
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/platform.h"
#include "core/scan/scanner.h"
#include "core/scan/volume.h"

using namespace salvora;

namespace {

using Clock = std::chrono::steady_clock;

class CountingSink final : public ScanSink {
public:
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override { files += batch.size(); }
    // The map of the clusters live files hold, which the states are taken against.
    void OnRecoverability(RecoverabilityReport&& report) override {
        mapIntervals = report.mapIntervals;
        mapBytes = report.mapBytes;
    }
    uint64_t files = 0;
    uint64_t mapIntervals = 0;
    uint64_t mapBytes = 0;
};

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Best wall time and best CPU time of `runs` calls.
struct Timing {
    double wall = 1e300;
    double cpu = 1e300;
};

template <typename F>
Timing Best(int runs, F&& f) {
    Timing best;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        const double c0 = CpuSeconds();
        f();
        best.cpu = std::min(best.cpu, CpuSeconds() - c0);
        best.wall = std::min(best.wall, Seconds(t0));
    }
    return best;
}

long PeakRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;  // KiB on Linux
}

// All of the MFT's bytes in chunks of the walk's size; returns bytes read.
uint64_t ReadWholeMft(const Volume& v, size_t chunk) {
    const uint64_t total = v.mftRecordCount * v.recordSize;
    std::vector<std::byte> buf(chunk);
    uint64_t done = 0;
    while (done < total) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, total - done));
        (void)v.ReadMftBytes(done, std::span(buf).first(n));
        done += n;
    }
    return done;
}

// The floor: what reading the MFT costs at all. Records of the image file
// (a plain image, volume at offset 0) read by pread along $MFT's runs, 4 MiB
// at a time; a record counts when it has the signature and is not in use.
// Returns the count, so that the loop cannot be left out.
uint64_t BareFloor(const std::string& image, const Volume& v) {
    const int fd = ::open(image.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    constexpr size_t kPiece = 4u << 20;
    std::vector<unsigned char> buf(kPiece);
    const uint64_t bpc = v.boot.bytesPerCluster, rs = v.recordSize;
    uint64_t left = v.mftRecordCount * rs, free = 0;
    for (const ntfs::Run& r : v.mftRuns) {
        if (r.sparse || left == 0) continue;
        uint64_t pos = r.lcn * bpc, n = std::min(r.length * bpc, left);
        left -= n;
        while (n > 0) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, n));
            const ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(pos));
            if (got <= 0) break;
            for (size_t at = 0; at + rs <= static_cast<size_t>(got); at += rs) {
                const unsigned char* rec = buf.data() + at;
                if (rec[0] == 'F' && rec[1] == 'I' && rec[2] == 'L' && rec[3] == 'E' && (rec[22] & 1) == 0) ++free;
            }
            pos += static_cast<uint64_t>(got);
            n -= static_cast<uint64_t>(got);
        }
    }
    ::close(fd);
    return free;
}

// threads: ScanOptions::readThreads (0: one per core; 1: the walk alone).
Timing BestScan(const Volume& v, int runs, bool folders, ScanStats& stats, unsigned threads = 0,
                CountingSink* last = nullptr) {
    ScanOptions options;
    options.resolveFolders = folders;
    options.readThreads = threads;
    return Best(runs, [&] {
        CountingSink sink;
        stats = ScanMFT(v, sink, nullptr, options);
        if (last) *last = sink;
    });
}

// Empties the page cache (root only): the next reads come from the disk.
bool DropPageCache() {
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "3\n", 2) == 2;
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // The engine's heap as the command line sets it up.
    salvora::platform::UseLargeHeap();
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench IMAGE [RUNS [cold]]\n");
        return 2;
    }
    const std::string image = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // "cold": also the floor and the scan each right after the page cache
    // was emptied (needs root), where the disk is the limit.
    const bool cold = argc > 3 && std::string(argv[3]) == "cold";

    auto t0 = Clock::now();
    auto prepared = PrepareVolume(image);
    const double prepareSeconds = Seconds(t0);
    if (!prepared.ok()) {
        std::fprintf(stderr, "scan_bench: %s: %s\n", image.c_str(), prepared.failure.reason.c_str());
        return 1;
    }
    const Volume& v = *prepared.volume;
    ReserveHeapForRows(v);
    const size_t chunk = ScanOptions{}.chunkBytes;
    const uint64_t mftBytes = v.mftRecordCount * v.recordSize;

    ReadWholeMft(v, chunk);  // warm-up: the page cache holds the MFT from here on
    uint64_t notInUse = 0;
    const Timing floor = Best(runs, [&] { notInUse = BareFloor(image, v); });
    const Timing read = Best(runs, [&] { ReadWholeMft(v, chunk); });
    const long rssAfterRead = PeakRssKiB();

    ScanStats stats;
    const Timing plain = BestScan(v, runs, false, stats);
    CountingSink fullSink;
    const Timing full = BestScan(v, runs, true, stats, 0, &fullSink);
    const Timing alone = BestScan(v, runs, true, stats, 1);
    const long rss = PeakRssKiB();
    Timing coldFloor{0, 0}, coldScan{0, 0};
    if (cold) {
        if (DropPageCache()) {
            coldFloor = Best(1, [&] { notInUse = BareFloor(image, v); });
            if (DropPageCache()) coldScan = BestScan(v, 1, true, stats);
        } else {
            std::fprintf(stderr, "scan_bench: cannot empty the page cache (root only); no cold figures\n");
        }
    }

    const double records = static_cast<double>(stats.RecordsWalked);
    auto row = [&](const char* what, const Timing& t) {
        std::printf("%-17s %7.3f s wall %6.2f M rec/s %5.2fx | %7.3f s CPU %6.2f M rec/s %5.2fx\n", what,
                    t.wall, records / t.wall / 1e6, t.wall / read.wall, t.cpu, records / t.cpu / 1e6,
                    t.cpu / read.cpu);
    };
    std::printf("image             %s\n", image.c_str());
    std::printf("MFT               %llu records of %u bytes (%.1f MiB), %llu deleted files\n",
                (unsigned long long)v.mftRecordCount, v.recordSize, mftBytes / 1048576.0,
                (unsigned long long)stats.DeletedFiles);
    std::printf("prepare           %7.3f s\n", prepareSeconds);
    std::printf("%-17s %7s %-24s %6s | %7s %-22s %6s\n", "phase", "wall", "", "x read", "CPU", "", "x read");
    std::printf("bare C floor      %7.3f s wall %6.2f M rec/s        | %7.3f s CPU  (%llu records not in use)\n",
                floor.wall, records / floor.wall / 1e6, floor.cpu, (unsigned long long)notInUse);
    row("MFT read (engine)", read);
    std::printf("scan / floor      %7.2fx wall | %5.2fx CPU (target <= 1.5x)\n", full.wall / floor.wall,
                full.cpu / floor.cpu);
    row("scan, no folders", plain);
    row("scan", full);
    row("scan, one thread", alone);
    std::printf("peak RSS          %7.1f MiB (%.1f MiB after the bare read)\n", rss / 1024.0,
                rssAfterRead / 1024.0);
    std::printf("live-cluster map  %llu intervals, %.2f MiB\n", (unsigned long long)fullSink.mapIntervals,
                fullSink.mapBytes / 1048576.0);
    if (coldScan.wall > 0)
        std::printf("cold cache        floor %.3f s, scan %.3f s: %.2fx (target <= 1.2x)\n", coldFloor.wall,
                    coldScan.wall, coldScan.wall / coldFloor.wall);
    std::printf("RESULT records=%llu deleted=%llu floor_s=%.4f floor_cpu_s=%.4f read_s=%.4f read_cpu_s=%.4f "
                "scan_s=%.4f scan_cpu_s=%.4f scan_nofolders_s=%.4f scan_nofolders_cpu_s=%.4f rss_kib=%ld "
                "cold_floor_s=%.4f cold_scan_s=%.4f scan1_s=%.4f scan1_cpu_s=%.4f map_intervals=%llu map_bytes=%llu\n",
                (unsigned long long)stats.RecordsWalked, (unsigned long long)stats.DeletedFiles, floor.wall,
                floor.cpu, read.wall, read.cpu, full.wall, full.cpu, plain.wall, plain.cpu, rss, coldFloor.wall,
                coldScan.wall, alone.wall, alone.cpu, (unsigned long long)fullSink.mapIntervals,
                (unsigned long long)fullSink.mapBytes);
    return 0;
}
