// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recoverability/assessment.h"

#include <algorithm>
#include <set>

#include "core/common/checked.h"

namespace salvora {
namespace {

using ntfs::ClusterCount;
using ntfs::Run;

// Clusters of one deleted file that hold its data (holes and clusters past
// the data size left out), with the file they belong to.
struct Extent {
    uint64_t lcn;
    uint64_t length;
    uint64_t vcn;
    uint32_t file;
};

// A stretch of clusters that at least two deleted files claim, and which of
// them was freed last: every other claimant there is "maybe overwritten".
struct Shared {
    uint64_t lcn, end;
    uint32_t latest;       // file freed last
    bool latestUnique;     // false when two files tie for last: both lose
};

uint64_t FreedKey(const DeletedData& d, FreedRule rule) {
    return rule == FreedRule::LogSequence ? d.logSequence : d.mftChangeTime;
}

// Whether the file's clusters decide its state; its record does when it is
// damaged, has no data, or holds the data itself (RecordDecides).
bool ClustersDecide(const DeletedData& d) { return WeighsOnRule(d) && d.dataSize != 0; }

std::vector<Extent> DataExtents(const AssessInput& in) {
    std::vector<Extent> out;
    for (uint32_t i = 0; i < in.files.size(); ++i) {
        const DeletedData& d = in.files[i];
        if (!ClustersDecide(d)) continue;
        const uint64_t dataClusters = *CeilDiv(d.dataSize, in.clusterSize);
        for (uint32_t k = 0; k < d.runCount; ++k) {
            const Run& r = in.runs[d.firstRun + k];
            if (r.sparse || r.vcn >= dataClusters) continue;
            out.push_back({r.lcn, std::min(r.length, dataClusters - r.vcn), r.vcn, i});
        }
    }
    return out;
}

// Stretches claimed by two or more files, from a sweep over the extents'
// ends with the claimants ordered by when they were freed.
std::vector<Shared> SharedStretches(const std::vector<Extent>& extents, const AssessInput& in, FreedRule rule) {
    struct Event {
        uint64_t pos;
        bool start;
        uint32_t extent;
    };
    std::vector<Event> ev;
    ev.reserve(extents.size() * 2);
    for (uint32_t i = 0; i < extents.size(); ++i) {
        ev.push_back({extents[i].lcn, true, i});
        ev.push_back({extents[i].lcn + extents[i].length, false, i});
    }
    std::sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.pos < b.pos; });
    std::multiset<std::pair<uint64_t, uint32_t>> active;  // (freed key, file)
    std::vector<Shared> out;
    for (size_t i = 0; i < ev.size();) {
        const uint64_t pos = ev[i].pos;
        for (; i < ev.size() && ev[i].pos == pos; ++i) {
            const Extent& e = extents[ev[i].extent];
            const std::pair<uint64_t, uint32_t> key{FreedKey(in.files[e.file], rule), e.file};
            if (ev[i].start) active.insert(key);
            else active.erase(active.find(key));
        }
        if (active.size() < 2 || i == ev.size()) continue;
        auto top = active.rbegin();
        const uint32_t latest = top->second;
        bool others = false, unique = true;
        for (auto it = active.rbegin(); it != active.rend(); ++it) {
            if (it->second == latest) continue;
            others = true;
            if (it->first == top->first) unique = false;
            break;
        }
        if (!others) continue;  // one file's own runs meeting
        out.push_back({pos, ev[i].pos, latest, unique});
    }
    return out;
}

class Assessor {
public:
    explicit Assessor(const AssessInput& in) : m_in(in) {}

    // Files in order, each handed to `out` once decided; the extents come
    // file by file (DataExtents keeps the files' order), so no table of
    // results is built.
    template <typename Out>
    void Run(Out&& out) {
        m_rule = FreedRule::LogSequence;
        for (const DeletedData& d : m_in.files)
            if (WeighsOnRule(d) && d.logSequence == 0) m_rule = FreedRule::MftChangeTime;
        const std::vector<Extent> extents = m_in.clusterSize ? DataExtents(m_in) : std::vector<Extent>{};
        m_shared = SharedStretches(extents, m_in, m_rule);
        size_t e = 0;
        FileRecoverability r;
        for (uint32_t i = 0; i < m_in.files.size(); ++i) {
            r.state = FileState::Unknown;
            r.intactBytes = r.overwrittenBytes = r.maybeBytes = r.unknownBytes = 0;
            r.owners.clear();
            r.claimant = FileRecoverability::kNoRecord;
            for (; e < extents.size() && extents[e].file == i; ++e) Classify(extents[e], r);
            Decide(m_in.files[i], r);
            out(i, r);
        }
    }

    FreedRule Rule() const { return m_rule; }

private:
    // Bytes of the file's data in its clusters [vcn, vcn + n).
    uint64_t Bytes(const DeletedData& d, uint64_t vcn, uint64_t n) const {
        const uint64_t cs = m_in.clusterSize;
        const uint64_t from = std::min(CheckedMul(vcn, cs).value_or(UINT64_MAX), d.dataSize);
        const uint64_t to = std::min(CheckedMul(vcn + n, cs).value_or(UINT64_MAX), d.dataSize);
        return to - from;
    }

    // Free clusters of [lcn, lcn + n) that a file freed later than `file` also claims.
    uint64_t ClaimedFree(uint64_t lcn, uint64_t n, uint32_t file, FileRecoverability& r) {
        const uint64_t end = lcn + n;
        uint64_t claimed = 0;
        auto it = std::partition_point(m_shared.begin(), m_shared.end(), [&](const Shared& s) { return s.end <= lcn; });
        for (; it != m_shared.end() && it->lcn < end; ++it) {
            if (++m_visits > kMaxClaimVisits) {
                // Past the bound: whatever is free here may be another file's.
                return m_in.bitmap->Count(lcn, n).free;
            }
            if (it->latest == file && it->latestUnique) continue;
            const uint64_t from = std::max(lcn, it->lcn), to = std::min(end, it->end);
            const uint64_t f = m_in.bitmap->Count(from, to - from).free;
            if (f && r.claimant == FileRecoverability::kNoRecord && it->latest != file)
                r.claimant = m_in.files[it->latest].record;
            claimed += f;
        }
        return claimed;
    }

    // Clusters [lcn, lcn + n) of the file, starting at `vcn`: each owned by
    // a live file, allocated, unknown, free but claimed, or intact. Bytes()
    // keeps the counts exact around the file's partial last cluster.
    void Classify(const Extent& e, FileRecoverability& r) {
        const DeletedData& d = m_in.files[e.file];
        if (m_work > kMaxClassifyWork) {
            r.unknownBytes += Bytes(d, e.vcn, e.length);
            return;
        }
        uint64_t pos = e.lcn;
        m_in.owners->ForEachOwned(e.lcn, e.length, [&](uint64_t from, uint64_t len, uint32_t owner) {
            ++m_work;
            Unowned(d, r, e.file, pos, e.vcn + (pos - e.lcn), from - pos);
            r.overwrittenBytes += Bytes(d, e.vcn + (from - e.lcn), len);
            NoteOwner(r, owner);
            pos = from + len;
        });
        Unowned(d, r, e.file, pos, e.vcn + (pos - e.lcn), e.lcn + e.length - pos);
    }

    // Clusters no live file owns: the bitmap decides, halving the range
    // until each part has one state (a few bitmap counts per boundary).
    void Unowned(const DeletedData& d, FileRecoverability& r, uint32_t file, uint64_t lcn, uint64_t vcn, uint64_t n) {
        if (n == 0) return;
        if (++m_work > kMaxClassifyWork) {
            r.unknownBytes += Bytes(d, vcn, n);
            return;
        }
        const ClusterCount c = m_in.bitmap->Count(lcn, n);
        if (c.allocated == n) {
            r.overwrittenBytes += Bytes(d, vcn, n);
        } else if (c.unknown == n) {
            r.unknownBytes += Bytes(d, vcn, n);
        } else if (c.free == n) {
            Free(d, r, file, lcn, vcn, n);
        } else {
            const uint64_t half = n / 2;
            Unowned(d, r, file, lcn, vcn, half);
            Unowned(d, r, file, lcn + half, vcn + half, n - half);
        }
    }

    // Free clusters, some perhaps claimed by files freed later.
    void Free(const DeletedData& d, FileRecoverability& r, uint32_t file, uint64_t lcn, uint64_t vcn, uint64_t n) {
        if (n == 0) return;
        const uint64_t claimed = ClaimedFree(lcn, n, file, r);
        if (claimed == 0) {
            r.intactBytes += Bytes(d, vcn, n);
        } else if (claimed == n) {
            r.maybeBytes += Bytes(d, vcn, n);
        } else {
            const uint64_t half = n / 2;
            Free(d, r, file, lcn, vcn, half);
            Free(d, r, file, lcn + half, vcn + half, n - half);
        }
    }

    static void NoteOwner(FileRecoverability& r, uint32_t owner) {
        const uint64_t rec = owner == ClusterOwnerMap::kFarRecord ? UINT64_MAX : owner;
        if (r.owners.size() >= kMaxOwners || std::find(r.owners.begin(), r.owners.end(), rec) != r.owners.end())
            return;
        r.owners.push_back(rec);
    }

    void Decide(const DeletedData& d, FileRecoverability& r) const {
        // Such files have no extents (DataExtents): r holds nothing yet.
        if (auto own = RecordDecides(d)) {
            r = std::move(*own);
            return;
        }
        if (!m_in.clusterSize || !d.runsComplete) {
            // Clusters the runs do not map: their bytes are not known.
            const uint64_t known = r.intactBytes + r.overwrittenBytes + r.maybeBytes + r.unknownBytes;
            if (!m_in.clusterSize) r = {};
            r.unknownBytes += d.dataSize > known ? d.dataSize - known : 0;
        }
        const uint64_t data = r.intactBytes + r.overwrittenBytes + r.maybeBytes + r.unknownBytes;
        if (r.overwrittenBytes > 0) {
            r.state = r.overwrittenBytes == data ? FileState::Overwritten : FileState::PartlyOverwritten;
        } else if (r.unknownBytes > 0) {
            r.state = FileState::Unknown;
        } else if (r.maybeBytes > 0) {
            r.state = FileState::MaybeOverwritten;
        } else {
            r.state = FileState::Intact;  // also a file of holes only: nothing to lose
        }
    }

    const AssessInput& m_in;
    FreedRule m_rule = FreedRule::MftChangeTime;
    std::vector<Shared> m_shared;
    uint64_t m_visits = 0;
    uint64_t m_work = 0;
};

}  // namespace

std::optional<FileRecoverability> RecordDecides(const DeletedData& d) {
    if (ClustersDecide(d)) return std::nullopt;
    FileRecoverability r;
    if (d.damaged) {
        r.state = FileState::Damaged;
    } else if (!d.hasData || d.dataSize == 0) {
        r.state = FileState::NoData;
    } else {
        r.state = FileState::Intact;  // data in the record
        r.intactBytes = d.dataSize;
    }
    return r;
}

bool WeighsOnRule(const DeletedData& d) { return !d.damaged && d.hasData && !d.resident; }

// Without a say in the rule, the record decides (ClustersDecide is false).
bool StandsAlone(const DeletedData& d) { return d.runCount == 0 && !WeighsOnRule(d); }

unsigned FileRecoverability::IntactPercent() const {
    const uint64_t all = intactBytes + overwrittenBytes + maybeBytes + unknownBytes;
    if (all == 0 || intactBytes == all) return 100;
    // In long double: the product of two 64-bit byte counts would not fit.
    return static_cast<unsigned>(static_cast<long double>(intactBytes) * 100 / static_cast<long double>(all));
}

FreedRule AssessFiles(const AssessInput& in, const std::function<void(uint32_t, const FileRecoverability&)>& out) {
    Assessor a(in);
    a.Run(out);
    return a.Rule();
}

Assessment AssessFiles(const AssessInput& in) {
    Assessment out;
    out.files.reserve(in.files.size());
    out.rule = AssessFiles(in, [&](uint32_t, const FileRecoverability& r) { out.files.push_back(r); });
    return out;
}

std::string StateLabel(FileState state, unsigned intactPercent) {
    std::string s(StateText(state));
    if (state == FileState::PartlyOverwritten) s += " (" + std::to_string(intactPercent) + "%)";
    return s;
}

std::string StateLabel(const FileRecoverability& r) { return StateLabel(r.state, r.IntactPercent()); }

}  // namespace salvora
