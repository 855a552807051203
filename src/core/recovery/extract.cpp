// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/extract.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/carve/pieces.h"
#include "core/ntfs/fixup.h"
#include "core/ntfs/lznt1.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/run_list.h"
#include "core/recovery/async_writer.h"
#include "core/recovery/messages.h"
#include "core/scan/data_stream.h"

namespace salvora {
namespace {

using namespace ntfs;

Error Reused(const char* why, uint64_t offset) {
    return Error::Make(ErrorCode::Reused, std::string(msg::kRecordReused) + "(" + why + ")", offset);
}

// The $DATA attribute the scan chose: of the row's stream (unnamed for the
// main data), at the position it noted (the content position for resident
// data, the attribute's own otherwise).
std::optional<Attribute> FindData(ByteSpan rec, const DeletedFileInfo& f) {
    const std::string_view stream = StreamName(f);
    AttributeIterator it(rec);
    while (auto a = it.Next()) {
        if (!IsDataOf(rec, *a, stream) || a->nonResident == f.Resident) continue;
        const uint64_t at = a->nonResident ? a->offset : uint64_t{a->offset} + a->valueOffset;
        if (at == f.DataOffset) return a;
    }
    return std::nullopt;
}

// Windows' own compression of a file (compact /exe, the reparse point of
// tag IO_REPARSE_TAG_WOF): its main data is left sparse, all zeros, and the
// compressed bytes are in the named stream "WofCompressedData".
constexpr uint32_t kReparseTagWof = 0x80000017;
std::optional<Attribute> WofReparsePoint(ByteSpan rec) {
    AttributeIterator it(rec);
    while (auto a = it.Next()) {
        if (a->type != kAttrReparsePoint || a->nonResident || !a->valueInBounds || a->valueLength < 4) continue;
        const auto tag = LoadU32(rec, uint64_t{a->offset} + a->valueOffset);
        if (tag && *tag == kReparseTagWof) return a;
    }
    return std::nullopt;
}

class Extractor {
public:
    Extractor(const Volume& v, const DeletedFileInfo& f, ExtractSink& sink, const ExtractOptions& o)
        : m_v(v), m_f(f), m_sink(sink), m_opt(o), m_bpc(v.boot.bytesPerCluster) {}

    ExtractOutcome Execute();

private:
    void Fail(Error e) {
        if (m_out.error.code == ErrorCode::Ok) m_out.error = std::move(e);
    }
    bool Begin();
    bool Put(ByteSpan data);
    bool PutBuffer(size_t n);
    bool Zeros(uint64_t n);
    bool Moved(uint64_t n);
    bool Written(Result<void> r);
    MutableByteSpan Buffer() { return m_bufs[m_cur]; }
    void ReadVolume(uint64_t pos, MutableByteSpan out);
    bool CopyClusters(uint64_t lcn, uint64_t fileOff, uint64_t bytes);
    void CopyPlain(const std::vector<Run>& runs);
    void CopyCompressed(const std::vector<Run>& runs, uint64_t unitClusters);
    void Resident(ByteSpan rec, const Attribute& a);
    void NonResident(ByteSpan rec, const std::optional<Attribute>& a);
    void Carved();
    // Position on the volume of a byte of the record: where errors point.
    uint64_t At(uint64_t inRecord) const { return m_f.RecordOffset + inRecord; }
    // Zeros the bytes of `buf` (holding the file from `fileOff`) that lie
    // past the initialized size: NTFS defines them as zero, whatever the
    // clusters hold.
    void ZeroUninitialized(MutableByteSpan buf, uint64_t fileOff) const {
        if (fileOff + buf.size() <= m_init) return;
        const uint64_t keep = fileOff >= m_init ? 0 : m_init - fileOff;
        std::memset(buf.data() + keep, 0, buf.size() - keep);
    }

    const Volume& m_v;
    const DeletedFileInfo& m_f;
    ExtractSink& m_sink;
    const ExtractOptions& m_opt;
    const uint64_t m_bpc;
    uint64_t m_size = 0;
    uint64_t m_init = 0;
    bool m_halt = false;  // a write failed or the user stopped: write nothing more
    uint64_t m_handed = 0;  // bytes given to the sink or its writer so far
    // Two buffers: one filled from the volume while the writer empties the other.
    std::vector<std::byte> m_bufs[2];
    int m_cur = 0;
    std::optional<AsyncWriter> m_async;
    ExtractOutcome m_out;
};

bool Extractor::Begin() {
    if (auto r = m_sink.Begin(m_size); !r) {
        Fail(r.error());
        return false;
    }
    m_out.targetCreated = true;
    return true;
}

bool Extractor::Moved(uint64_t n) {
    m_handed += n;
    if (!m_async) m_out.bytesWritten = m_handed;
    if (m_opt.progress) m_opt.progress(m_handed, m_size);
    if (m_opt.stop && m_opt.stop->load(std::memory_order_relaxed)) {
        Fail(Error::Make(ErrorCode::Cancelled, msg::kFileStopped, m_out.bytesWritten));
        m_halt = true;
    }
    return !m_halt;
}

bool Extractor::Written(Result<void> r) {
    if (r) return true;
    Fail(r.error());
    m_halt = true;
    return false;
}

// `data` may be reused by the caller once this returns.
bool Extractor::Put(ByteSpan data) {
    if (m_halt) return false;
    if (m_async) {
        if (!Written(m_async->Hand(data)) || !Written(m_async->Drain())) return false;
    } else if (!Written(m_sink.Write(data))) {
        return false;
    }
    return Moved(data.size());
}

// The first `n` bytes of the current buffer; with a writer thread they are
// written while the other buffer is filled.
bool Extractor::PutBuffer(size_t n) {
    if (!m_async) return Put(Buffer().first(n));
    if (m_halt || !Written(m_async->Hand(Buffer().first(n)))) return false;
    m_cur ^= 1;
    return Moved(n);
}

bool Extractor::Zeros(uint64_t n) {
    if (m_halt) return false;
    if (!Written(m_async ? m_async->Hand({}, n) : m_sink.WriteZeros(n))) return false;
    return Moved(n);
}

// Reads `out` from the volume; what cannot be read becomes zeros. A failed
// large read is retried cluster by cluster so that one bad sector costs one
// cluster, not the whole piece.
void Extractor::ReadVolume(uint64_t pos, MutableByteSpan out) {
    if (m_v.source->ReadExact(pos, out)) return;
    for (size_t done = 0; done < out.size();) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(m_bpc, out.size() - done));
        auto piece = out.subspan(done, n);
        auto at = CheckedAdd(pos, done);
        if (!at || !m_v.source->ReadExact(*at, piece)) {
            std::memset(piece.data(), 0, n);
            m_out.unreadableBytes += n;
        }
        done += n;
    }
}

// Copies `bytes` (at most a buffer) from cluster `lcn` on, which hold the
// file from byte `fileOff`.
bool Extractor::CopyClusters(uint64_t lcn, uint64_t fileOff, uint64_t bytes) {
    if (fileOff >= m_init) return Zeros(bytes);  // nothing there to read
    const uint64_t pos = lcn * m_bpc;  // the caller checked it lies on the volume
    const uint64_t readable = std::min(bytes, m_init - fileOff);
    ReadVolume(pos, Buffer().first(static_cast<size_t>(readable)));
    if (!PutBuffer(static_cast<size_t>(readable))) return false;
    return readable == bytes || Zeros(bytes - readable);
}

void Extractor::CopyPlain(const std::vector<Run>& runs) {
    const uint64_t piece = Buffer().size();
    uint64_t fileOff = 0;
    for (const Run& r : runs) {
        if (fileOff >= m_size || m_halt) return;
        const uint64_t runBytes = CheckedMul(r.length, m_bpc).value_or(UINT64_MAX);
        const uint64_t n = std::min(runBytes, m_size - fileOff);
        if (r.sparse) {
            if (!Zeros(n)) return;
        } else {
            const uint64_t srcSize = m_v.source->Size();
            for (uint64_t done = 0; done < n; done += piece) {
                const auto pos = CheckedMul(r.lcn + done / m_bpc, m_bpc);
                if (!pos || (srcSize && *pos >= srcSize)) {
                    // The rest of the run lies past the end of the volume: a
                    // hostile run of 2^40 clusters must not be walked piece
                    // by piece through the void.
                    const uint64_t rest = n - done, at = fileOff + done;
                    m_out.unreadableBytes += at < m_init ? std::min(rest, m_init - at) : 0;
                    if (!Zeros(rest)) return;
                    break;
                }
                const uint64_t bytes = std::min(piece, n - done);
                if (!CopyClusters(r.lcn + done / m_bpc, fileOff + done, bytes)) return;
            }
        }
        fileOff += n;
    }
}

void Extractor::CopyCompressed(const std::vector<Run>& runs, uint64_t unitClusters) {
    const uint64_t unitBytes = unitClusters * m_bpc;
    std::vector<std::byte> stored(static_cast<size_t>(unitBytes));
    std::vector<std::byte> unit(static_cast<size_t>(unitBytes));
    const uint64_t covered = RunClusters(runs);
    for (uint64_t vcn = 0; vcn < covered && !m_halt;) {
        const auto at = ClusterToByte(vcn, m_bpc);
        if (!at || *at >= m_size) break;
        const uint64_t fileOff = *at;
        auto it = std::upper_bound(runs.begin(), runs.end(), vcn,
                                   [](uint64_t v, const Run& r) { return v < r.vcn; });
        if (it != runs.begin()) --it;
        // Whole units inside one hole, or past the end of the volume, at
        // once: a hostile run of 2^40 clusters must not be walked unit by unit.
        const uint64_t srcSize = m_v.source->Size();
        const auto pos = CheckedMul(it->lcn + (vcn - it->vcn), m_bpc);
        const bool void_ = !it->sparse && (!pos || (srcSize && *pos >= srcSize));
        if ((it->sparse || void_) && it->vcn + it->length - vcn >= 2 * unitClusters) {
            const uint64_t units = (it->vcn + it->length - vcn) / unitClusters;
            const uint64_t bytes =
                std::min(CheckedMul(units * unitClusters, m_bpc).value_or(UINT64_MAX), m_size - fileOff);
            if (void_) m_out.unreadableBytes += fileOff < m_init ? std::min(bytes, m_init - fileOff) : 0;
            if (!Zeros(bytes)) return;
            vcn += units * unitClusters;
            continue;
        }
        // Where the unit's clusters lie: stored clusters first, then holes.
        // A unit with no holes is stored plain; one with holes is LZNT1; one
        // with nothing stored is zeros.
        uint64_t storedClusters = 0, holes = 0;
        for (; it != runs.end() && it->vcn < vcn + unitClusters; ++it) {
            const uint64_t from = std::max(vcn, it->vcn);
            const uint64_t to = std::min(vcn + unitClusters, it->vcn + it->length);
            if (to <= from) continue;
            if (it->sparse) {
                holes += to - from;
                continue;
            }
            auto dst = MutableByteSpan(stored).subspan(static_cast<size_t>(storedClusters * m_bpc),
                                                       static_cast<size_t>((to - from) * m_bpc));
            auto pos = CheckedMul(it->lcn + (from - it->vcn), m_bpc);
            if (pos) ReadVolume(*pos, dst);
            else {
                std::memset(dst.data(), 0, dst.size());
                m_out.unreadableBytes += dst.size();
            }
            storedClusters += to - from;
        }
        const uint64_t want = std::min(unitBytes, m_size - fileOff);
        if (storedClusters == 0) {
            if (!Zeros(want)) return;
            vcn += unitClusters;
            continue;
        }
        MutableByteSpan out;
        if (holes == 0) {
            out = MutableByteSpan(stored).first(static_cast<size_t>(std::min(want, storedClusters * m_bpc)));
        } else {
            std::fill(unit.begin(), unit.end(), std::byte{0});
            auto r = DecompressLznt1(ByteSpan(stored).first(static_cast<size_t>(storedClusters * m_bpc)), unit);
            if (!r) {
                Error e = r.error();
                e.message = std::string(msg::kCompressedDamaged) + ": " + e.message;
                e.offset += fileOff;  // position in the file's stored stream, roughly
                Fail(std::move(e));
            }
            out = MutableByteSpan(unit).first(static_cast<size_t>(want));
        }
        ZeroUninitialized(out, fileOff);
        if (!Put(out)) return;
        vcn += unitClusters;
    }
}

void Extractor::Resident(ByteSpan rec, const Attribute& a) {
    if (!a.valueInBounds) {
        Fail(Error::Make(ErrorCode::BadAttribute, msg::kRecordDamaged, At(a.offset + 16)));
        return;
    }
    const ByteSpan value = ResidentValue(rec, a);
    if (value.size() != m_size) {
        Fail(Reused(msg::kReusedSize, At(a.offset + 16)));
        return;
    }
    if (Begin()) Put(value);
}

// Runs from VCN 0 on, up to the first gap or overlap: what follows a gap
// has no place in the file that could be trusted.
std::vector<Run> LeadingRuns(std::vector<Run> runs) {
    uint64_t next = 0;
    size_t i = 0;
    for (; i < runs.size() && runs[i].vcn == next; ++i) next += runs[i].length;
    runs.resize(i);
    return runs;
}

// `a` is the first extent where the scan found it in the base record; none
// when that extent lives in an extension record. The runs come from every
// extent, through the attribute list where the file has one.
void Extractor::NonResident(ByteSpan rec, const std::optional<Attribute>& a) {
    const uint64_t attrAt = a ? At(a->offset) : At(0);
    if (a && a->lowestVcn != 0) {
        Fail(Error::Make(ErrorCode::BadAttribute, msg::kRecordDamaged, attrAt + 16));  // $DATA not from VCN 0
        return;
    }
    const VolumeRecordReader reader(m_v);
    const DataStream stream = CollectDataStream(rec, m_f.RecordNumber, &reader, StreamName(m_f));
    if (!a && m_f.Resident && stream.found && stream.resident) {
        // A resident value that an attribute list moved to an extension record.
        if (stream.damaged || stream.content.size() != m_size) {
            Fail(Reused(msg::kReusedSize, attrAt));
            return;
        }
        if (Begin()) Put(stream.content);
        return;
    }
    if (!stream.found || stream.resident || m_f.Resident) {
        Fail(Reused(msg::kReusedDataGone, attrAt));
        return;
    }
    if (stream.dataSize != m_size) {
        Fail(Reused(msg::kReusedSize, attrAt + 48));
        return;
    }
    if (stream.mapsBeyondVolume || stream.mapsClustersTwice) {
        // NTFS never writes such runs; they were made to fill the target with
        // copies of the volume. Write no more than the volume holds.
        if (m_v.volumeBytes) m_size = std::min(m_size, m_v.volumeBytes);
        Fail(Error::Make(ErrorCode::BadRunList,
                         stream.mapsBeyondVolume
                             ? "the runs map more clusters than the volume has (written up to the volume's size)"
                             : "the runs map the same clusters twice",
                         a ? attrAt + a->runListOffset : attrAt));
    }
    const std::vector<Run> runs = LeadingRuns(stream.runs);
    m_init = std::min(stream.initializedSize, m_size);
    m_out.encrypted = (stream.flags & kAttrFlagEncrypted) != 0;
    const bool compressed = (stream.flags & kAttrFlagCompressed) != 0 && !m_out.encrypted;
    uint64_t unitClusters = 0;
    if (compressed) {
        // The unit is 2^n clusters; reject what NTFS never writes before the
        // shift or the buffer could grow out of bounds.
        const uint8_t cu = stream.compressionUnit;
        if (cu == 0 || cu > 16 || (uint64_t{1} << cu) * m_bpc > kMaxCompressionUnitBytes) {
            Fail(Error::Make(ErrorCode::Unsupported, msg::kCompressionUnit, attrAt + 34, 4, cu));
            return;
        }
        unitClusters = uint64_t{1} << cu;
    }
    const uint64_t needed = *CeilDiv(m_size, m_bpc);  // m_bpc is never 0 on a prepared volume
    const uint64_t covered = RunClusters(runs);
    const uint64_t bufClusters = std::max<uint64_t>(1, m_opt.bufferBytes / m_bpc);
    const size_t bufBytes = static_cast<size_t>(std::min(bufClusters, std::max<uint64_t>(1, needed)) * m_bpc);
    if (!Begin()) return;
    if (compressed) {
        CopyCompressed(runs, unitClusters);
    } else {
        m_bufs[0].resize(bufBytes);
        // A file of one piece gains nothing from a second thread.
        if (needed > bufClusters) {
            m_bufs[1].resize(bufBytes);
            m_async.emplace(m_sink);
        }
        CopyPlain(runs);
        if (m_async) {
            Written(m_async->Drain());
            m_out.bytesWritten = m_async->Written();
            m_async.reset();
        }
    }
    if (!m_halt && covered < needed)
        Fail(Error::Make(ErrorCode::BadRunList, msg::kRunsTooShort,
                         a ? attrAt + a->runListOffset : attrAt, needed, covered));
}

// A deep-scan find has no record: its bytes are the contiguous clusters
// from its first one on, or the pieces the sweep noted for a find it joined
// across allocated clusters.
void Extractor::Carved() {
    m_init = m_size;
    const uint64_t srcSize = m_v.source->Size();
    const uint64_t piece = std::max<uint64_t>(m_bpc, m_opt.bufferBytes / m_bpc * m_bpc);
    m_bufs[0].resize(static_cast<size_t>(std::min(piece, std::max<uint64_t>(m_size, 1))));
    const std::vector<carve::ClusterExtent> pieces = carve::PiecesOf(m_v.sourceName, m_f.MftCluster, m_size);
    // Where byte `done` of the find lies on the volume, and how many bytes
    // from there on are the find's in one run.
    auto locate = [&](uint64_t done, uint64_t& run) -> std::optional<uint64_t> {
        run = m_size - done;
        if (pieces.empty()) return CheckedAdd(m_f.RecordOffset, done);
        uint64_t base = 0;
        for (const carve::ClusterExtent& p : pieces) {
            const uint64_t len = p.count * m_bpc;
            if (done < base + len) {
                run = std::min(run, base + len - done);
                return CheckedAdd(p.first * m_bpc, done - base);
            }
            base += len;
        }
        return std::nullopt;
    };
    if (!Begin()) return;
    for (uint64_t done = 0; done < m_size && !m_halt;) {
        uint64_t run = 0;
        const auto pos = locate(done, run);
        const uint64_t n = std::min<uint64_t>(m_bufs[0].size(), run);
        if (!pos || (srcSize && *pos >= srcSize)) {
            m_out.unreadableBytes += m_size - done;
            Zeros(m_size - done);
            return;
        }
        ReadVolume(*pos, Buffer().first(static_cast<size_t>(n)));
        if (!PutBuffer(static_cast<size_t>(n))) return;
        done += n;
    }
}

ExtractOutcome Extractor::Execute() {
    m_size = m_f.Size;
    if (IsCarved(m_f)) {
        Carved();
        if (m_out.targetCreated) {
            if (auto r = m_sink.Finish(); !r) Fail(r.error());
        }
        if (m_out.unreadableBytes)
            Fail(Error::Make(ErrorCode::ReadFailed, msg::kPartsUnreadable, 0, 0, m_out.unreadableBytes));
        m_out.ok = m_out.error.code == ErrorCode::Ok;
        return m_out;
    }
    auto rec = ReadDeletedRecord(m_v, m_f);
    if (!rec) {
        Fail(rec.error());
        return m_out;
    }
    if (StreamName(m_f).empty()) {
        if (const auto wof = WofReparsePoint(*rec)) {
            // Its zeros would pass for the file: nothing is written.
            m_out.systemCompressed = true;
            Fail(Error::Make(ErrorCode::Unsupported, msg::kSystemCompressed, At(wof->offset)));
            return m_out;
        }
    }
    // The scan noted where the $DATA lay in the record (0: in an extension
    // record); it must still be there.
    const auto a = FindData(*rec, m_f);
    if (!a && m_f.DataOffset != 0) {
        Fail(Reused(msg::kReusedDataMoved, At(m_f.DataOffset)));
        return m_out;
    }
    if (a && m_f.Resident) Resident(*rec, *a);
    else NonResident(*rec, a);
    if (m_out.targetCreated) {
        if (auto r = m_sink.Finish(); !r) Fail(r.error());
    }
    if (m_out.unreadableBytes)
        Fail(Error::Make(ErrorCode::ReadFailed, msg::kPartsUnreadable,
                         0, 0, m_out.unreadableBytes));
    if (m_out.encrypted)
        Fail(Error::Make(ErrorCode::Unsupported, msg::kEncrypted, At(a ? a->offset + 12 : 0)));
    m_out.ok = m_out.error.code == ErrorCode::Ok;
    return m_out;
}

}  // namespace

Result<std::vector<std::byte>> ReadDeletedRecord(const Volume& v, const DeletedFileInfo& f) {
    std::vector<std::byte> rec(v.recordSize);
    // Through the MFT's runs: with clusters smaller than a record, a record
    // may begin at the end of one run and end in another, far away.
    const bool inMft = f.RecordNumber < v.mftRecordCount;
    if (auto r = inMft ? v.ReadRecord(f.RecordNumber, rec) : v.source->ReadExact(f.RecordOffset, rec); !r) {
        Error e = r.error();
        e.message = std::string(msg::kRecordUnreadable) + ": " + e.message;
        return e;
    }
    if (!HasFileSignature(rec)) return Reused(msg::kReusedNoSignature, f.RecordOffset);
    // Without the fix-ups the last two bytes of every sector would be the
    // update sequence number, not the file's own bytes.
    if (ApplyFixups(rec) == FixupStatus::BadHeader)
        return Error::Make(ErrorCode::BadFixup, msg::kRecordDamaged, f.RecordOffset + 4);
    auto h = ParseRecordHeader(rec);
    if (!h) return Error::Make(ErrorCode::Truncated, msg::kRecordDamaged, f.RecordOffset);
    // A snapshot's file is in use in the snapshot it is read from.
    if (h->flags != (f.Snapshot ? kRecordInUse : 0)) return Reused(msg::kReusedInUse, f.RecordOffset + 22);
    if (h->sequence != f.Sequence) return Reused(msg::kReusedSequence, f.RecordOffset + 16);
    return rec;
}

Result<void> CheckEmptyFile(const Volume& volume, const DeletedFileInfo& f) {
    auto snap = f.Snapshot ? volume.Snapshot(f.Snapshot) : Result<const Volume*>(&volume);
    if (!snap) return snap.error();
    const Volume& v = **snap;
    auto rec = ReadDeletedRecord(v, f);
    if (!rec) return rec.error();
    if (f.HasData && f.Resident && f.DataOffset != 0) {
        // The scan gives size 0 to a resident value that claims more bytes
        // than its record holds: the file is not empty, its record is damaged.
        const auto a = FindData(*rec, f);
        if (!a) return Reused(msg::kReusedDataMoved, f.RecordOffset + f.DataOffset);
        if (!a->valueInBounds)
            return Error::Make(ErrorCode::BadAttribute, msg::kRecordDamaged, f.RecordOffset + a->offset + 16);
    }
    if (f.HasData) return {};
    AttributeIterator it(*rec);
    while (auto a = it.Next())
        if (a->type == kAttrAttributeList)
            return Error::Make(ErrorCode::Unsupported,
                               msg::kDataInOtherRecords,
                               f.RecordOffset + a->offset);
    return {};
}

uint64_t BytesToWrite(const Volume& v, const DeletedFileInfo& f) {
    if (f.Resident || f.Size == 0 || !(f.DataFlags & (kAttrFlagSparse | kAttrFlagCompressed))) return f.Size;
    auto rec = ReadDeletedRecord(v, f);
    if (!rec) return f.Size;
    const VolumeRecordReader reader(v);
    const DataStream s = CollectDataStream(*rec, f.RecordNumber, &reader);
    if (!s.found || s.resident || s.damaged || s.dataSize != f.Size) return f.Size;
    uint64_t unit = 1;  // clusters written as one piece
    if ((s.flags & kAttrFlagCompressed) && !(s.flags & kAttrFlagEncrypted)) {
        if (s.compressionUnit == 0 || s.compressionUnit > 16) return f.Size;
        unit = uint64_t{1} << s.compressionUnit;
    }
    // Runs come sorted by VCN; a unit two runs share counts once.
    uint64_t clusters = 0;
    uint64_t nextUnit = 0;  // the first unit not yet counted
    for (const Run& r : LeadingRuns(s.runs)) {
        if (r.sparse || r.length == 0) continue;
        const uint64_t first = std::max(r.vcn / unit, nextUnit);
        const uint64_t last = (r.vcn + r.length - 1) / unit;
        if (last < first) continue;
        clusters = CheckedAdd(clusters, CheckedMul(last - first + 1, unit).value_or(UINT64_MAX)).value_or(UINT64_MAX);
        nextUnit = last + 1;
    }
    return std::min(CheckedMul(clusters, uint64_t{v.boot.bytesPerCluster}).value_or(UINT64_MAX), f.Size);
}

ExtractOutcome ExtractFile(const Volume& volume, const DeletedFileInfo& file, ExtractSink& sink,
                           const ExtractOptions& options) {
    // A file a shadow copy holds is read from that snapshot, clusters the
    // volume has overwritten since included.
    if (file.Snapshot) {
        auto snap = volume.Snapshot(file.Snapshot);
        if (!snap) {
            ExtractOutcome out;
            out.error = snap.error();
            return out;
        }
        return Extractor(**snap, file, sink, options).Execute();
    }
    return Extractor(volume, file, sink, options).Execute();
}

ExtractOutcome ExtractFile(const std::string& sourceName, const DeletedFileInfo& file,
                           ExtractSink& sink, const ExtractOptions& options) {
    auto prepared = PrepareVolume(sourceName);
    if (!prepared.ok()) {
        ExtractOutcome out;
        out.error = Error::Make(ErrorCode::OpenFailed,
                                prepared.failure.userMessage + " (" + prepared.failure.reason + ")");
        return out;
    }
    return ExtractFile(*prepared.volume, file, sink, options);
}

}  // namespace salvora
