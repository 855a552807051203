// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/carve/sweep.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/carve/formats.h"
#include "core/recovery/extract.h"
#include "core/scan/data_stream.h"
#include "core/scan/scanner.h"

namespace salvora::carve {

void ClusterSet::Add(uint64_t first, uint64_t count) {
    if (count) m_extents.push_back({first, count});
}

void ClusterSet::Normalize() {
    std::sort(m_extents.begin(), m_extents.end(),
              [](const ClusterExtent& a, const ClusterExtent& b) { return a.first < b.first; });
    std::vector<ClusterExtent> merged;
    for (const ClusterExtent& e : m_extents) {
        if (!merged.empty() && e.first <= merged.back().end())
            merged.back().count = std::max(merged.back().end(), e.end()) - merged.back().first;
        else
            merged.push_back(e);
    }
    m_extents = std::move(merged);
}

uint64_t ClusterSet::Clusters() const {
    uint64_t n = 0;
    for (const ClusterExtent& e : m_extents) n += e.count;
    return n;
}

void AddFileClusters(const Volume& volume, const DeletedFileInfo& file, ClusterSet& set) {
    if (file.Origin != RowOrigin::Mft || file.Resident || !file.HasData || file.Size == 0) return;
    const auto rec = ReadDeletedRecord(volume, file);
    if (!rec) return;
    const VolumeRecordReader reader(volume);
    const DataStream stream = CollectDataStream(*rec, file.RecordNumber, &reader);
    if (!stream.found || stream.resident || stream.mapsBeyondVolume) return;
    const uint64_t clusters = volume.boot.totalSectors / std::max<uint64_t>(1, volume.boot.sectorsPerCluster);
    for (const ntfs::Run& r : stream.runs)
        if (!r.sparse && r.lcn < clusters) set.Add(r.lcn, std::min(r.length, clusters - r.lcn));
}

namespace {

class ClusterSink final : public ScanSink {
public:
    ClusterSink(const Volume& v, ClusterSet& set, const std::function<void(uint64_t, uint64_t)>& progress)
        : m_v(v), m_set(set), m_progress(progress) {}
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        for (const DeletedFileInfo& f : batch) AddFileClusters(m_v, f, m_set);
    }
    void OnProgress(uint64_t walked, uint64_t total, uint64_t) override {
        if (m_progress) m_progress(walked, total);
    }

private:
    const Volume& m_v;
    ClusterSet& m_set;
    const std::function<void(uint64_t, uint64_t)>& m_progress;
};

}  // namespace

ClusterSet DeletedFilesClusters(const Volume& volume, const std::atomic<bool>* stop,
                                const std::function<void(uint64_t, uint64_t)>& progress) {
    ClusterSet set;
    ClusterSink sink(volume, set, progress);
    ScanOptions o;
    o.resolveFolders = false;
    ScanMFT(volume, sink, stop, o);
    set.Normalize();
    return set;
}

namespace {

// Reads the chunks the sweep will most likely want next on a thread of its
// own, a few ahead, while the sweep looks at the one in hand: a sweep then
// takes about as long as the longer of reading and looking, not the two
// added, and a chunk that takes long to look at (a find to inflate) does not
// hold the reading up. Reads are asked for in the order they are taken;
// where no thread can be had, Ask reads there and then.
//
// From the page cache a chunk is handed over about every quarter
// millisecond: each side first spins a little for the other rather than
// sleep at once, since putting a thread to sleep and waking it again costs
// about as much as reading a chunk on a virtual machine. From a disk, where
// a read takes milliseconds, they sleep.
class ReadAhead {
public:
    // Each slot's bytes are left as they come: a read fills what is looked
    // at, and zeroing them first would fault every page in at once.
    ReadAhead(ByteSource& source, size_t slotBytes) : m_source(source), m_slotBytes(slotBytes) {
        for (Slot& s : m_slots) s.buffer.reset(new std::byte[slotBytes]);
    }
    ~ReadAhead() {
        if (!m_thread.joinable()) return;
        Drop();
        // The thread waits on the slot it reads next.
        Set(m_slots[m_next % kSlots], kQuit);
        m_thread.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Reads asked for and not taken yet.
    size_t Asked() const { return m_asked - m_taken; }
    // Room for another read: the chunk taken last stays put until the next Take.
    bool Room() const { return m_asked - m_taken + 1 < kSlots; }
    // Asks for `bytes` (at most the slots' size) at `pos`; Room() must hold.
    void Ask(uint64_t pos, size_t bytes) {
        Slot& s = m_slots[m_asked % kSlots];
        s.pos = pos;
        s.bytes = std::min(bytes, m_slotBytes);  // more would not be taken: Take asks for `bytes`
        ++m_asked;
        if (!m_thread.joinable() && !m_noThread) {
            try {
                m_thread = std::thread([this] { Work(); });
            } catch (const std::system_error&) {
                m_noThread = true;
            }
        }
        if (m_noThread) {
            s.ok = static_cast<bool>(m_source.ReadExact(pos, MutableByteSpan(s.buffer.get(), s.bytes)));
            s.state.store(kDone, std::memory_order_relaxed);
            return;
        }
        Set(s, kAsked);
    }
    // The oldest read asked for, when it is of `bytes` at `pos`: waits for it
    // and gives its bytes (valid until the next Take or Drop), or an empty
    // span when it failed. nullopt when it is of other bytes, or none was
    // asked for: every read asked for is dropped then.
    std::optional<ByteSpan> Take(uint64_t pos, size_t bytes) {
        if (!Asked() || m_slots[m_taken % kSlots].pos != pos || m_slots[m_taken % kSlots].bytes != bytes) {
            Drop();
            return std::nullopt;
        }
        Slot& s = m_slots[m_taken++ % kSlots];
        Await(s.state, kDone);
        s.state.store(kFree, std::memory_order_relaxed);
        return s.ok ? ByteSpan(s.buffer.get(), bytes) : ByteSpan();
    }
    // Waits out every read asked for and forgets them.
    void Drop() {
        while (Asked()) {
            Slot& s = m_slots[m_taken++ % kSlots];
            Await(s.state, kDone);
            s.state.store(kFree, std::memory_order_relaxed);
        }
    }

private:
    static constexpr size_t kSlots = 4;
    enum : int { kFree, kAsked, kDone, kQuit };
    struct Slot {
        std::unique_ptr<std::byte[]> buffer;
        // The request and its outcome, handed over by `state` (written by
        // the sweep before kAsked, by the thread before kDone).
        uint64_t pos = 0;
        size_t bytes = 0;
        bool ok = false;
        std::atomic<int> state = kFree;
    };

    // A slot's state changes under the lock, so that a side asleep on it
    // cannot miss the change; the other side mostly spins and takes no lock.
    void Set(Slot& s, int state) {
        {
            std::lock_guard lock(m_mutex);
            s.state.store(state, std::memory_order_release);
        }
        m_changed.notify_all();
    }
    // Waits until `state` is `want` or kQuit and returns it: spins for up
    // to about 0.2 ms, then sleeps.
    int Await(const std::atomic<int>& state, int want) {
        auto seen = [&] {
            const int now = state.load(std::memory_order_acquire);
            return now == want || now == kQuit;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        for (unsigned i = 1; !seen(); ++i) {
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, seen);
                break;
            }
            CpuRelax();
        }
        return state.load(std::memory_order_acquire);
    }
    static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#else
        std::this_thread::yield();
#endif
    }

    // The slots in turn, each read once it is asked for.
    void Work() {
        for (;;) {
            Slot& s = m_slots[m_next % kSlots];
            if (Await(s.state, kAsked) == kQuit) return;
            try {
                s.ok = static_cast<bool>(m_source.ReadExact(s.pos, MutableByteSpan(s.buffer.get(), s.bytes)));
            } catch (...) {
                s.ok = false;  // no memory for the read: the sweep reads the chunk cluster by cluster
            }
            ++m_next;
            Set(s, kDone);
        }
    }

    ByteSource& m_source;
    const size_t m_slotBytes;
    std::array<Slot, kSlots> m_slots;
    uint64_t m_asked = 0;  // the sweep's: reads asked for, ever
    uint64_t m_taken = 0;  // the sweep's: reads taken or dropped, ever
    uint64_t m_next = 0;   // the thread's: the next slot it reads (read by the
                           // sweep only once the thread waits, in the destructor)
    bool m_noThread = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;  // a slot's state, for a side asleep
    std::thread m_thread;
};

// A stretch of free clusters the sweep looks at: a free extent, or the part
// of one between clusters that are left alone. `skippedBefore`: the free
// clusters left alone since the stretch before.
struct Stretch {
    uint64_t first = 0, end = 0;
    uint64_t skippedBefore = 0;
};

// The stretches in cluster order: each free extent `nextFree` gives, less
// `skip` (sorted, disjoint).
class Stretches {
public:
    Stretches(const NextFreeFn& nextFree, const std::vector<ClusterExtent>& skip) : m_nextFree(nextFree), m_skip(skip) {}

    std::optional<Stretch> Next() {
        for (;;) {
            if (m_c >= m_end) {
                const auto free = m_nextFree(m_from);
                if (!free || free->count == 0) return std::nullopt;
                m_c = free->first;
                m_end = free->end();
                m_from = m_end;
                while (m_k < m_skip.size() && m_skip[m_k].end() <= m_c) ++m_k;
                m_j = m_k;
            }
            // Up to the next skipped extent inside the free one, or its end;
            // the clusters skipped there count before the stretch after.
            const bool skipInside = m_j < m_skip.size() && m_skip[m_j].first < m_end;
            const Stretch s{m_c, skipInside ? std::max(m_c, m_skip[m_j].first) : m_end, m_skipped};
            uint64_t skipped = 0;
            if (skipInside) {
                const ClusterExtent& k = m_skip[m_j++];
                const uint64_t from = std::max(m_c, k.first), resume = std::min(m_end, k.end());
                if (resume > from) skipped = resume - from;
                m_c = std::max(m_c, resume);
            } else {
                m_c = m_end;
            }
            if (s.end > s.first) {
                m_skipped = skipped;
                return s;
            }
            m_skipped += skipped;
        }
    }
    // Free clusters left alone after the last stretch.
    uint64_t SkippedAtEnd() const { return m_skipped; }

private:
    const NextFreeFn& m_nextFree;
    const std::vector<ClusterExtent>& m_skip;
    uint64_t m_from = 0;       // where the next free extent is looked for
    uint64_t m_c = 0, m_end = 0;  // what is left of the free extent in hand
    size_t m_k = 0;            // first skipped extent that may still matter
    size_t m_j = 0;            // the next skipped extent within the free extent
    uint64_t m_skipped = 0;    // left alone since the last stretch given out
};

class Sweeper {
public:
    Sweeper(const Volume& v, const NextFreeFn& nextFree, const ClusterSet& skip,
            const std::function<void(const CarvedFile&)>& onFind, const SweepOptions& o)
        : m_v(v), m_nextFree(nextFree), m_skip(skip.Extents()), m_onFind(onFind), m_opt(o),
          m_bpc(v.boot.bytesPerCluster), m_chunkClusters(std::max<uint64_t>(1, o.readBytes / m_bpc)),
          m_own(static_cast<size_t>(m_chunkClusters * m_bpc)), m_ahead(*v.source, m_own.size()),
          m_stretches(nextFree, m_skip) {}

    // The next stretch to sweep, or nullopt after the last.
    std::optional<Stretch> NextStretch() {
        if (m_upcoming.empty()) return m_stretches.Next();
        const Stretch s = m_upcoming.front();
        m_upcoming.pop_front();
        return s;
    }
    // Free clusters left alone after the last stretch.
    uint64_t SkippedAtEnd() const { return m_stretches.SkippedAtEnd(); }

    bool Stopped() {
        if (m_opt.stop && m_opt.stop->load(std::memory_order_relaxed)) m_stats.stopped = true;
        return m_stats.stopped;
    }

    // Free, not skipped clusters [first, end): one stretch a find may fill.
    void Run(uint64_t first, uint64_t end) {
        uint64_t c = first;
        while (c < end && !Stopped()) {
            const uint64_t n = std::min(m_chunkClusters, end - c);
            const size_t bytes = static_cast<size_t>(n * m_bpc);
            const auto pos = ClusterToByte(c, m_bpc);
            m_chunkFirst = c;
            m_chunkLen = 0;
            if (!pos || !ReadChunk(*pos, bytes)) {
                // One bad sector must not hide the chunk's other clusters:
                // those are looked at one by one.
                m_stats.unreadableClusters += ReadClusterByCluster(c, n, end);
                Done(c + n);
                c += n;
                continue;
            }
            m_stats.bytesRead += bytes;
            m_chunkLen = bytes;
            // The chunks that most likely come next are read while this one
            // is looked at; a find that runs past this chunk's end makes
            // those reads wasted.
            ReadAheadFrom(c + n, end);
            uint64_t i = 0;
            while (i < n) {
                const uint64_t skipTo = Look(c + i, end);
                i = skipTo > c + i ? skipTo - c : i + 1;
            }
            Done(c + i);
            c += i;
        }
        // A held find's span lies within the stretch it was found in.
        Release();
    }

    // Makes m_buf the chunk of `bytes` at `pos`: the chunk read ahead, or
    // one read now (the reads ahead of others are waited out first).
    bool ReadChunk(uint64_t pos, size_t bytes) {
        if (const auto ahead = m_ahead.Take(pos, bytes)) {
            m_buf = *ahead;
            return !ahead->empty();
        }
        m_buf = ByteSpan(m_own).first(bytes);
        return static_cast<bool>(m_v.source->ReadExact(pos, MutableByteSpan(m_own).first(bytes)));
    }

    // Asks for the chunks a sweep from cluster `c` of the stretch ending at
    // `end` reads next, on into the stretches after it, as far as there is
    // room; those asked for already are not asked for again.
    void ReadAheadFrom(uint64_t c, uint64_t end) {
        size_t k = 0, upcoming = 0;
        while (m_ahead.Room() || k < m_ahead.Asked()) {
            if (c >= end) {
                if (upcoming == m_upcoming.size()) {
                    auto next = m_stretches.Next();
                    if (!next) return;
                    m_upcoming.push_back(*next);
                }
                c = m_upcoming[upcoming].first;
                end = m_upcoming[upcoming].end;
                ++upcoming;
                continue;
            }
            const uint64_t n = std::min(m_chunkClusters, end - c);
            if (k++ >= m_ahead.Asked()) {
                const auto pos = ClusterToByte(c, m_bpc);
                if (!pos) return;
                m_ahead.Ask(*pos, static_cast<size_t>(n * m_bpc));
            }
            c += n;
        }
    }

    // Reports the find held back, if any.
    void Release() {
        if (!m_held) return;
        const CarvedFile f = m_held->file;
        m_held.reset();
        Report(f);
    }

    void Done(uint64_t upTo) {
        if (upTo > m_runDone) {
            m_stats.freeClusters += upTo - m_runDone;
            m_runDone = upTo;
        }
        if (m_opt.progress) m_opt.progress(m_stats.freeClusters);
    }
    void BeginStretch(uint64_t first) { m_runDone = first; }
    void Skipped(uint64_t clusters) {
        m_stats.freeClusters += clusters;
        if (m_opt.progress) m_opt.progress(m_stats.freeClusters);
    }
    SweepStats Stats() const { return m_stats; }

private:
    // Looks at cluster `c` (its bytes in the chunk); returns the first
    // cluster after a find made there, or `c` when none.
    uint64_t Look(uint64_t c, uint64_t end) {
        if (m_held && c >= m_held->end) Release();
        // Pieces of a find joined across allocated clusters are its own: a
        // find held back whose span reaches them ends there.
        while (!m_claimed.empty() && m_claimed.front().end() <= c) m_claimed.erase(m_claimed.begin());
        if (!m_claimed.empty() && m_claimed.front().first <= c) {
            if (m_held && c < m_held->end) {
                m_held->file.size = (c - m_held->file.cluster) * m_bpc;
                m_held->file.complete = false;
                Release();
            }
            return std::min(m_claimed.front().end(), end);
        }
        if (!m_claimed.empty()) end = std::min(end, m_claimed.front().first);
        const uint64_t limit = (end - c) * m_bpc;
        const uint64_t base = (c - m_chunkFirst) * m_bpc;
        const size_t headLen = static_cast<size_t>(std::min<uint64_t>({kHeadBytes, limit, m_chunkLen - base}));
        if (!AnySignature(ByteSpan(m_buf).subspan(static_cast<size_t>(base), headLen))) return c;
        // Bytes of the candidate are looked at in the chunk while it holds
        // them (no copy: most candidates end within it), then read from the
        // volume in large reads. A window that starts in the chunk and runs
        // past its end gets the rest from the volume: a short read would
        // mean the end of the free space to the end rules, and a file lying
        // across two chunks would be cut there.
        CarveInput in(
            [this, c, base](uint64_t off, MutableByteSpan out) -> size_t {
                size_t done = 0;
                if (off < m_chunkLen - base) {
                    done = static_cast<size_t>(std::min<uint64_t>(out.size(), m_chunkLen - base - off));
                    std::memcpy(out.data(), m_buf.data() + base + off, done);
                    if (done == out.size()) return done;
                }
                const auto pos = CheckedAdd(c * m_bpc, off + done);
                if (!pos) return done;
                auto r = m_v.source->ReadAt(*pos, out.subspan(done));
                if (!r) return done;
                m_stats.bytesRead += *r;
                return done + *r;
            },
            limit, ByteSpan(m_buf).subspan(static_cast<size_t>(base), static_cast<size_t>(m_chunkLen - base)),
            1u << 20);
        CarveMatch m = CarveAt(in);
        if (m.format < 0) return c;
        std::vector<ClusterExtent> pieces;
        if (m.end.size == limit && JoinsAcross(m)) {
            if (auto joined = Join(c, end, m)) {
                m = joined->first;
                pieces = std::move(joined->second);
            }
        }
        if (m_held) {
            // Inside a find whose end is only declared: a find here shows
            // that span was not all its own, or is bytes of it.
            const uint64_t offset = (c - m_held->file.cluster) * m_bpc;
            CarveInput outer(
                [this, first = m_held->file.cluster](uint64_t off, MutableByteSpan out) -> size_t {
                    const auto pos = CheckedAdd(first * m_bpc, off);
                    if (!pos) return 0;
                    auto r = m_v.source->ReadAt(*pos, out);
                    if (!r) return 0;
                    m_stats.bytesRead += *r;
                    return *r;
                },
                m_held->limit);
            if (!CutsInto(outer, m_held->match, offset, m)) {
                // A file whose own structure held this many whole files is
                // what it says it is: the rest of its span is its own too,
                // and each check may read it all again (a PE's checksum).
                if (++m_held->held >= kMaxHeldInside) return m_held->end;
                return c;
            }
            m_held->file.size = offset;
            m_held->file.complete = false;
            Release();
        }
        CarvedFile f;
        f.cluster = c;
        f.size = m.end.size;
        f.ext = m.Ext();
        f.group = m.Group();
        f.complete = m.end.kind == EndKind::Complete;
        f.pieces = std::move(pieces);
        if (LooksInside(m)) {
            // Held back until its span was looked at: a find inside it may
            // yet cut it.
            m_held = Held{f, m, c + (f.size + m_bpc - 1) / m_bpc, limit};
            return c;
        }
        Report(f);
        if (!f.pieces.empty()) return end;  // its first piece runs to the end of the stretch
        // A partial find broke inside its last cluster: what lies there from
        // the cluster's start is not known to be the find's, and is often the
        // start of the next file, so that cluster is looked at again.
        if (!f.complete) return c + std::max<uint64_t>(1, f.size / m_bpc);
        return c + (f.size + m_bpc - 1) / m_bpc;
    }

    void Report(const CarvedFile& f) {
        ++m_stats.finds;
        if (!f.pieces.empty()) {
            NotePieces(m_v.sourceName, f.cluster, f.size, f.pieces);
            m_claimed.insert(m_claimed.end(), f.pieces.begin() + 1, f.pieces.end());
            std::sort(m_claimed.begin(), m_claimed.end(),
                      [](const ClusterExtent& a, const ClusterExtent& b) { return a.first < b.first; });
        }
        m_onFind(f);
    }

    // The first of `set` (sorted, disjoint) that ends after `c`, or null.
    static const ClusterExtent* After(const std::vector<ClusterExtent>& set, uint64_t c) {
        const auto it = std::upper_bound(set.begin(), set.end(), c,
                                         [](uint64_t x, const ClusterExtent& e) { return x < e.end(); });
        return it == set.end() ? nullptr : &*it;
    }

    // `m` began at `c` and ran out at `end`, where the stretch of free
    // clusters ends: when allocated clusters follow (a live file written
    // between its pieces), its structure is tried on at the first free
    // cluster after them, piece by piece. The join holds only where the
    // structure then ends complete, past where it ran out; the pieces, in
    // file order, with it.
    std::optional<std::pair<CarveMatch, std::vector<ClusterExtent>>> Join(uint64_t c, uint64_t end, CarveMatch m) {
        // Bounds on the work one find may cost: each try reads it again.
        constexpr size_t kMaxPieces = 16;
        constexpr uint64_t kMaxJoinedBytes = 64u << 20;
        std::vector<ClusterExtent> pieces{{c, end - c}};
        uint64_t total = (end - c) * m_bpc;
        while (pieces.size() < kMaxPieces && total < kMaxJoinedBytes && m.end.size == total && JoinsAcross(m)) {
            const uint64_t gap = pieces.back().end();
            // The stretch must have ended at an allocated cluster: not at a
            // deleted file's the MFT scan lists, nor at another find's piece.
            const ClusterExtent* skip = After(m_skip, gap);
            const ClusterExtent* claimed = After(m_claimed, gap);
            if ((skip && skip->first <= gap) || (claimed && claimed->first <= gap)) return std::nullopt;
            const auto next = m_nextFree(gap);
            if (!next || next->count == 0 || next->first <= gap) return std::nullopt;
            uint64_t first = std::max(next->first, gap), last = next->end();
            skip = After(m_skip, first);
            claimed = After(m_claimed, first);
            if ((skip && skip->first <= first) || (claimed && claimed->first <= first)) return std::nullopt;
            if (skip) last = std::min(last, skip->first);
            if (claimed) last = std::min(last, claimed->first);
            pieces.push_back({first, last - first});
            const uint64_t before = total;
            total += (last - first) * m_bpc;
            CarveInput in(PiecesReader(pieces), total);
            const CarveMatch again = CarveAt(in);
            if (again.format != m.format || again.end.size <= before) return std::nullopt;
            m = again;
            if (m.end.kind == EndKind::Complete) {
                // The last piece keeps the clusters the find reaches into.
                const uint64_t inLast = m.end.size - before;
                pieces.back().count = (inLast + m_bpc - 1) / m_bpc;
                return std::pair{m, std::move(pieces)};
            }
        }
        return std::nullopt;
    }

    // Reads the bytes of `pieces` as one run.
    ReadFn PiecesReader(std::vector<ClusterExtent> pieces) {
        return [this, pieces = std::move(pieces)](uint64_t off, MutableByteSpan out) -> size_t {
            size_t done = 0;
            uint64_t base = 0;
            for (const ClusterExtent& p : pieces) {
                const uint64_t len = p.count * m_bpc;
                if (off + done < base + len) {
                    const uint64_t within = off + done - base;
                    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size() - done, len - within));
                    const auto pos = CheckedAdd(p.first * m_bpc, within);
                    if (!pos) return done;
                    auto r = m_v.source->ReadAt(*pos, out.subspan(done, n));
                    if (!r) return done;
                    m_stats.bytesRead += *r;
                    done += *r;
                    if (*r < n || done == out.size()) return done;
                }
                base += len;
            }
            return done;
        };
    }

    // After a failed large read: each readable cluster of the chunk is still
    // looked at; returns the clusters that could not be read.
    uint64_t ReadClusterByCluster(uint64_t first, uint64_t n, uint64_t end) {
        uint64_t bad = 0;
        for (uint64_t c = first; c < first + n && !Stopped();) {
            const auto pos = ClusterToByte(c, m_bpc);
            m_chunkFirst = c;
            m_chunkLen = 0;
            m_buf = ByteSpan(m_own).first(static_cast<size_t>(m_bpc));
            if (!pos || !m_v.source->ReadExact(*pos, MutableByteSpan(m_own).first(static_cast<size_t>(m_bpc)))) {
                ++bad;
                ++c;
                continue;
            }
            m_chunkLen = m_bpc;
            const uint64_t next = Look(c, end);
            c = next > c ? std::max(next, c + 1) : c + 1;
        }
        return bad;
    }

    const Volume& m_v;
    const NextFreeFn& m_nextFree;
    const std::vector<ClusterExtent>& m_skip;
    const std::function<void(const CarvedFile&)>& m_onFind;
    const SweepOptions& m_opt;
    const uint64_t m_bpc;
    const uint64_t m_chunkClusters;
    std::vector<std::byte> m_own;  // a chunk read here, not ahead
    ReadAhead m_ahead;
    ByteSpan m_buf;                // the chunk looked at: in m_own or m_ahead
    Stretches m_stretches;
    std::deque<Stretch> m_upcoming;  // taken from m_stretches to read ahead, not swept yet
    uint64_t m_chunkFirst = 0;
    uint64_t m_chunkLen = 0;
    uint64_t m_runDone = 0;
    SweepStats m_stats;
    // A find whose end its header only declares, until its span was looked
    // at: `end` is the first cluster after it, `limit` its free bytes.
    struct Held {
        CarvedFile file;
        CarveMatch match;
        uint64_t end = 0;
        uint64_t limit = 0;
        int held = 0;  // whole files inside it its structure held
    };
    static constexpr int kMaxHeldInside = 16;
    std::optional<Held> m_held;
    // Pieces after the first of finds joined across allocated clusters, not
    // swept past yet: they are not looked at again. Sorted.
    std::vector<ClusterExtent> m_claimed;
};

}  // namespace

SweepStats SweepFreeClusters(const Volume& volume, const NextFreeFn& nextFree, const ClusterSet& skip,
                             const std::function<void(const CarvedFile&)>& onFind, const SweepOptions& options) {
    ForgetPieces(volume.sourceName);
    Sweeper s(volume, nextFree, skip, onFind, options);
    while (!s.Stopped()) {
        const auto st = s.NextStretch();
        if (!st) {
            if (s.SkippedAtEnd()) s.Skipped(s.SkippedAtEnd());
            break;
        }
        if (st->skippedBefore) s.Skipped(st->skippedBefore);
        s.BeginStretch(st->first);
        s.Run(st->first, st->end);
    }
    return s.Stats();
}

SweepStats SweepFreeClusters(const Volume& volume, const ntfs::VolumeBitmap& bitmap, const ClusterSet& skip,
                             const std::function<void(const CarvedFile&)>& onFind, const SweepOptions& options) {
    const NextFreeFn next = [&bitmap](uint64_t from) -> std::optional<ClusterExtent> {
        const auto e = bitmap.NextFreeExtent(from);
        if (!e) return std::nullopt;
        return ClusterExtent{e->lcn, e->length};
    };
    return SweepFreeClusters(volume, next, skip, onFind, options);
}

std::optional<ntfs::VolumeBitmap> LoadFreeSpaceMap(const Volume& volume) {
    const VolumeRecordReader reader(volume);
    ntfs::BitmapLoad load = ntfs::LoadVolumeBitmap(reader);
    if (!load.recordUsable) return std::nullopt;
    return std::move(load.bitmap);
}

DeletedFileInfo MakeCarvedRow(const Volume& volume, const CarvedFile& find) {
    // One folder node shared by every find.
    static const FolderRef kFolder = FolderRef::Named(kCarvedFolder);
    DeletedFileInfo f;
    f.FileName = "簇" + std::to_string(find.cluster) + "." + std::string(find.ext);
    f.Size = find.size;
    f.MftCluster = find.cluster;
    f.RecordOffset = find.cluster * volume.boot.bytesPerCluster;
    f.HasData = true;
    f.Origin = RowOrigin::Carved;
    f.State = find.complete ? FileState::Intact : FileState::Incomplete;
    f.Folder = kFolder;
    return f;
}

}  // namespace salvora::carve
