// SPDX-License-Identifier: GPL-3.0-or-later
// Grows a benchmark volume's MFT by copies of its own records: a volume of
// ten million records made from the million-record image, without writing
// ten million files through a file system.
//
//   grow_mft IMAGE COPIES
//
// IMAGE is changed in place (make_huge_image.sh hands it a sparse copy of
// the source image). Copy k of record r becomes record k*N + r (N: records of
// the source MFT). In every copy, record numbers, base-record references,
// $FILE_NAME parent references, resident attribute-list entries and the
// entries of resident $I30 index roots are moved by k*N, so each copy is a
// consistent tree of its own below the root; sequence numbers stay as they
// were, which is what the moved references carry. The reserved records
// (below 24) exist once, in copy 0. The new MFT lies as one extent behind the
// old volume's end; the boot sector (and its backup at the new end) and
// $MFT's own $DATA describe it. Left as they were: $MFT's $BITMAP (it covers
// the first copy only; nothing here reads it), the volume's $Bitmap (the new
// clusters lie beyond what it covers) and the directories' index blocks,
// which live in clusters the copies share with the originals.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/scan/volume.h"

using namespace salvora;

namespace {

constexpr uint64_t kReserved = 24;  // records 0..23: system files and reserved slots
constexpr uint32_t kAttrAttributeList = 0x20, kAttrFileName = 0x30, kAttrData = 0x80, kAttrIndexRoot = 0x90;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }
void Put(unsigned char* p, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A file reference (48-bit record, 16-bit sequence) moved by `delta` records
// unless it names a reserved record.
void MoveRef(unsigned char* p, uint64_t delta) {
    const uint64_t ref = U64(p);
    const uint64_t record = ref & 0xFFFFFFFFFFFFull;
    if (record >= kReserved) Put(p, (ref & ~0xFFFFFFFFFFFFull) | (record + delta), 8);
}

// The update sequence: each sector's last two bytes are kept in the array
// at offset 4 and replaced by the sequence number. Undo and redo.
bool Fixups(unsigned char* rec, uint32_t size, bool undo) {
    const uint16_t off = U16(rec + 4), count = U16(rec + 6);
    if (count < 2 || off + 2u * count > size || size % (count - 1) != 0) return false;
    const uint32_t stride = size / (count - 1);
    const uint16_t usn = U16(rec + off);
    for (uint32_t i = 1; i < count; ++i) {
        unsigned char* end = rec + i * stride - 2;
        unsigned char* saved = rec + off + 2 * i;
        if (undo) {
            if (U16(end) != usn) return false;
            std::memcpy(end, saved, 2);
        } else {
            std::memcpy(saved, end, 2);
            Put(end, usn, 2);
        }
    }
    return true;
}

// The entries of an index root's value (resident $INDEX_ROOT).
void MoveIndexRoot(unsigned char* value, uint32_t length, uint64_t delta) {
    if (length < 32) return;
    unsigned char* header = value + 16;
    uint32_t at = U32(header), end = std::min(U32(header + 4), length - 16);
    while (at + 16 <= end) {
        unsigned char* e = header + at;
        const uint16_t entryLength = U16(e + 8), keyLength = U16(e + 10);
        if (U32(e + 12) & 2) break;  // the last entry carries no file
        if (entryLength < 16 || at + entryLength > end) break;
        MoveRef(e, delta);
        if (keyLength >= 8) MoveRef(e + 16, delta);
        at += entryLength;
    }
}

void MoveRecord(unsigned char* rec, uint32_t size, uint64_t number, uint64_t delta) {
    if (std::memcmp(rec, "FILE", 4) != 0 || !Fixups(rec, size, true)) return;
    const uint16_t first = U16(rec + 20);
    if (first >= 48) Put(rec + 44, static_cast<uint32_t>(number), 4);
    if (U64(rec + 32) != 0) MoveRef(rec + 32, delta);
    for (uint32_t at = first; at + 24 <= size;) {
        unsigned char* a = rec + at;
        const uint32_t type = U32(a), length = U32(a + 4);
        if (type == 0xFFFFFFFF || length < 24 || at + length > size) break;
        if (a[8] == 0) {  // resident
            const uint32_t valueLength = U32(a + 16), valueOffset = U16(a + 20);
            if (valueOffset + valueLength <= length) {
                unsigned char* v = a + valueOffset;
                if (type == kAttrFileName && valueLength >= 8) MoveRef(v, delta);
                if (type == kAttrIndexRoot) MoveIndexRoot(v, valueLength, delta);
                if (type == kAttrAttributeList)
                    for (uint32_t e = 0; e + 24 <= valueLength && U16(v + e + 4) >= 24; e += U16(v + e + 4))
                        MoveRef(v + e + 16, delta);
            }
        }
        at += length;
    }
    Fixups(rec, size, false);
}

// $MFT's unnamed $DATA in record 0 made to describe `clusters` clusters from
// `lcn` on, holding `bytes` of records.
bool PointMftAt(unsigned char* rec, uint32_t size, uint64_t lcn, uint64_t clusters, uint64_t bytes) {
    if (!Fixups(rec, size, true)) return false;
    bool done = false;
    for (uint32_t at = U16(rec + 20); at + 24 <= size && !done;) {
        unsigned char* a = rec + at;
        const uint32_t type = U32(a), length = U32(a + 4);
        if (type == 0xFFFFFFFF || length < 24 || at + length > size) break;
        if (type == kAttrData && a[8] == 1 && a[9] == 0) {
            const uint16_t runs = U16(a + 32);
            // One run: a header byte (offset width << 4 | length width),
            // the length, the LCN (signed: its top byte's high bit clear).
            int lw = 1, ow = 1;
            while (lw < 8 && (clusters >> (8 * lw)) != 0) ++lw;
            while (ow < 8 && (lcn >> (8 * ow - 1)) != 0) ++ow;
            if (runs + 1u + lw + ow + 1 > length) return false;
            std::memset(a + runs, 0, length - runs);
            a[runs] = static_cast<unsigned char>(ow << 4 | lw);
            Put(a + runs + 1, clusters, lw);
            Put(a + runs + 1 + lw, lcn, ow);
            Put(a + 24, clusters - 1, 8);        // highest VCN
            Put(a + 40, clusters * 4096, 8);     // allocated
            Put(a + 48, bytes, 8);               // data size
            Put(a + 56, bytes, 8);               // initialized
            done = true;
        }
        at += length;
    }
    Fixups(rec, size, false);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: grow_mft IMAGE COPIES\n");
        return 2;
    }
    const std::string image = argv[1];
    const uint64_t copies = std::strtoull(argv[2], nullptr, 10);
    auto prepared = PrepareVolume(image);
    if (!prepared.ok()) {
        std::fprintf(stderr, "grow_mft: %s\n", prepared.failure.reason.c_str());
        return 1;
    }
    const Volume& v = *prepared.volume;
    const uint32_t rs = v.recordSize;
    const uint64_t bpc = v.boot.bytesPerCluster;
    if (bpc != 4096 || copies < 1) {
        std::fprintf(stderr, "grow_mft: made for 4 KiB clusters and at least one copy\n");
        return 1;
    }
    const uint64_t n = v.mftRecordCount, total = n * copies;
    const uint64_t mftBytes = total * rs, mftClusters = (mftBytes + bpc - 1) / bpc;
    // Behind the old volume, on a 1 MiB boundary.
    const uint64_t lcn = ((v.volumeBytes + (1u << 20)) >> 20 << 20) / bpc;
    const uint64_t newBytes = (lcn + mftClusters + 256) * bpc;

    const int fd = ::open(image.c_str(), O_RDWR);
    if (fd < 0) {
        std::perror(image.c_str());
        return 1;
    }
    constexpr uint64_t kChunkRecords = 4096;
    std::vector<unsigned char> buf(kChunkRecords * rs);
    for (uint64_t k = 0; k < copies; ++k) {
        for (uint64_t r = 0; r < n; r += kChunkRecords) {
            const uint64_t m = std::min(kChunkRecords, n - r);
            auto span = std::span(reinterpret_cast<std::byte*>(buf.data()), m * rs);
            if (!v.ReadMftBytes(r * rs, span)) std::memset(buf.data(), 0, m * rs);
            for (uint64_t i = 0; i < m; ++i) {
                unsigned char* rec = buf.data() + i * rs;
                const uint64_t src = r + i, dst = k * n + src;
                if (k > 0 && src < kReserved) std::memset(rec, 0, rs);
                else if (k > 0) MoveRecord(rec, rs, dst, k * n);
                else if (src == 0 && !PointMftAt(rec, rs, lcn, mftClusters, mftBytes)) {
                    std::fprintf(stderr, "grow_mft: $MFT's $DATA cannot take the new run\n");
                    return 1;
                }
            }
            const uint64_t at = lcn * bpc + (k * n + r) * rs;
            if (::pwrite(fd, buf.data(), m * rs, static_cast<off_t>(at)) != static_cast<ssize_t>(m * rs)) {
                std::perror("grow_mft: write");
                return 1;
            }
        }
        std::fprintf(stderr, "  copy %llu of %llu written\n", (unsigned long long)k + 1, (unsigned long long)copies);
    }
    // The boot sector: sectors of the volume (the last one holds the
    // backup, outside the count) and the MFT's first cluster.
    unsigned char boot[512];
    if (::pread(fd, boot, sizeof boot, 0) != sizeof boot) return 1;
    Put(boot + 40, newBytes / 512 - 1, 8);
    Put(boot + 48, lcn, 8);
    if (::ftruncate(fd, static_cast<off_t>(newBytes)) != 0 || ::pwrite(fd, boot, sizeof boot, 0) != sizeof boot ||
        ::pwrite(fd, boot, sizeof boot, static_cast<off_t>(newBytes - 512)) != sizeof boot || ::close(fd) != 0) {
        std::perror("grow_mft");
        return 1;
    }
    std::printf("%llu records, MFT at cluster %llu, volume %llu bytes\n", (unsigned long long)total,
                (unsigned long long)lcn, (unsigned long long)newBytes);
    return 0;
}
