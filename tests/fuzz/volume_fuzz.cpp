// SPDX-License-Identifier: GPL-3.0-or-later
// A whole small volume in memory: preparation (boot sector, record 0, the
// runs of $MFT and its attribute list) and then the complete MFT walk with
// folder resolution. Inputs are at most 1 MiB, so a volume whose walk takes
// long was made to look far larger than its bytes. Then the same volume in
// two walks, the first working out the states and the second giving them
// out: every file must come out the same, with the same state, or the
// input stops the fuzzer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/byte_source.h"
#include "core/scan/scanner.h"
#include "core/scan/volume.h"

using namespace salvora;

namespace {

constexpr size_t kMaxInput = 1u << 20;

struct RowState {
    uint64_t record, intact, overwritten;
    FileState state;
    bool operator==(const RowState&) const = default;
};

// Each file's record and state, in the order given.
class StateSink final : public ScanSink {
public:
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        for (const auto& f : batch) {
            m_bytes += f.FileName.size() + f.Folder.Text().size();
            rows.push_back({f.RecordNumber, f.IntactBytes, f.OverwrittenBytes, f.State});
        }
    }
    void OnRecoverability(RecoverabilityReport&& report) override {
        for (size_t i = 0; i < rows.size() && i < report.rows.size(); ++i) {
            rows[i].state = report.rows[i].state;
            rows[i].intact = report.rows[i].intactBytes;
            rows[i].overwritten = report.rows[i].overwrittenBytes;
        }
    }
    std::vector<RowState> rows;
    uint64_t m_bytes = 0;
};

volatile uint64_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    auto bytes = reinterpret_cast<const std::byte*>(data);
    auto source = std::make_shared<MemorySource>(std::vector<std::byte>(bytes, bytes + size));
    PrepareResult prepared = PrepareVolume(source, "fuzz");
    if (!prepared.ok()) {
        g_sink = static_cast<uint64_t>(prepared.failure.kind) + prepared.failure.reason.size();
        return 0;
    }
    StateSink sink;
    // Small chunks: many chunk boundaries per input (files held for a folder
    // not walked yet, reads split across runs) and a small buffer per run.
    ScanOptions options;
    options.chunkBytes = 16 * 1024;
    // The walk reads the chunks itself: the same examination as with
    // threads beside it, and a finding replays the same way every time.
    options.readThreads = 1;
    const ScanStats stats = ScanMFT(*prepared.volume, sink, nullptr, options);
    g_sink = stats.DeletedFiles + stats.ScannedRecords + sink.m_bytes;

    KnownStates known;
    StateSink progress;
    ScanOptions first = options;
    first.resolveFolders = false;  // as the command line's first walk
    WorkOutStates(*prepared.volume, known, progress, nullptr, first);
    if (!known.complete || !progress.rows.empty()) __builtin_trap();
    StateSink second;
    options.knownStates = &known;
    ScanMFT(*prepared.volume, second, nullptr, options);
    if (second.rows != sink.rows) __builtin_trap();
    return 0;
}
