#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Seed corpora for the fuzz targets, cut from real images.

  record_fuzz     single MFT records as they lie on disk (fix-ups not
                  applied): $MFT, the root folder, deleted files, folders and
                  files in use; and a few turned into 4096-byte records
  volume_fuzz     small volumes (< 1 MiB): the image's boot sector and a
                  compact copy of its MFT (system records, then the records
                  of deleted files and their folders, renumbered), with
                  record 0's runs and the boot sector pointed at the copy
  partition_fuzz  the first sectors of the disk images (MBR, GPT) and a
                  hand-made MBR with an extended-partition chain
  run_list_fuzz   the run lists of $MFT and of deleted files' $DATA, after
                  a first byte of 0 (the list starts at VCN 0)
  lznt1_fuzz      the first compression unit of each compressed file of
                  c4096 (packed/*) as it lies on disk, after a first byte
                  of 255 (a unit of at least 64 KiB)
  extract_fuzz    the scan's notes about a deleted file of c512 (13 bytes:
                  size, offset of its $DATA, sequence, resident flag), then
                  its record as it lies on disk
  identify_fuzz   the heads of files of every format in tests/data/filetype
  private_profile_fuzz  settings files as the program writes them, and
                  hand-edited ones (CR LF, comments, repeated sections)

Sources: the ntfs-3g fixtures in tests/data and the Windows-made images in
the shared test data. Usage: make_corpus.py [SHARED_TESTDATA_DIR]
"""
import gzip
import hashlib
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
SHARED = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "..", "shared", "testdata")
OUT = os.path.join(HERE, "corpus")

# (archive, volume offset in bytes, short label)
NTFS3G = [
    ("c512.img.gz", 0, "c512"),
    ("c4096.img.gz", 0, "c4096"),
    ("c65536.img.gz", 0, "c65536"),
    ("fragmented_mft.img.gz", 0, "fragmft"),
    ("big_sparse.img.gz", 0, "bigsparse"),
]
WINDOWS = [
    ("ntfs/go-ntfs_test.ntfs.dd.gz", 0, "win-gontfs"),
    ("ntfs/dfir_ntfs_ntfs_index.raw.gz", 128 * 512, "win-index"),
    ("ntfs/ntfs-samples_ntfs-lastaccess.raw.gz", 128 * 512, "win-lastaccess"),
    ("ntfs/ntfs-samples_ntfs-2m.raw.gz", 128 * 512, "win-2m"),
]
RECORDS_PER_IMAGE = 14
MAX_VOLUME_SEED = 256 * 1024


class GzImage:
    """Random reads from a gzip'd image; large images are never unpacked."""

    def __init__(self, path):
        self.f = gzip.open(path, "rb")

    def read(self, pos, n):
        self.f.seek(pos)  # forward seeks decompress and skip; backward ones restart
        b = self.f.read(n)
        return b + bytes(n - len(b))


def u16(b, o): return struct.unpack_from("<H", b, o)[0]
def u32(b, o): return struct.unpack_from("<I", b, o)[0]
def u64(b, o): return struct.unpack_from("<Q", b, o)[0]


def unprotect(rec):
    """Record with its sector tails restored, and its update sequence number."""
    rec = bytearray(rec)
    usa, count = u16(rec, 4), u16(rec, 6)
    usn = rec[usa:usa + 2]
    stride = len(rec) // (count - 1)
    for i in range(1, count):
        rec[i * stride - 2:i * stride] = rec[usa + 2 * i:usa + 2 * i + 2]
    return rec, bytes(usn)


def protect(rec, usn):
    """Inverse of unprotect: tails saved in the array, the USN put in their place."""
    rec = bytearray(rec)
    usa, count = u16(rec, 4), u16(rec, 6)
    stride = len(rec) // (count - 1)
    rec[usa:usa + 2] = usn
    for i in range(1, count):
        rec[usa + 2 * i:usa + 2 * i + 2] = rec[i * stride - 2:i * stride]
        rec[i * stride - 2:i * stride] = usn
    return bytes(rec)


def attributes(rec):
    """(offset, type, length) of each attribute of an unprotected record."""
    pos, used = u16(rec, 20), min(u32(rec, 24), len(rec))
    while pos + 8 <= used:
        t, ln = u32(rec, pos), u32(rec, pos + 4)
        if t == 0xFFFFFFFF or ln < 16 or pos + ln > used:
            return
        yield pos, t, ln
        pos += ln


def decode_runs(rec, a):
    pos, end = a + u16(rec, a + 32), a + u32(rec, a + 4)
    runs, lcn = [], 0
    while pos < end and rec[pos]:
        lw, ow = rec[pos] & 15, rec[pos] >> 4
        length = int.from_bytes(rec[pos + 1:pos + 1 + lw], "little")
        if ow:
            lcn += int.from_bytes(rec[pos + 1 + lw:pos + 1 + lw + ow], "little", signed=True)
        runs.append((None if ow == 0 else lcn, length))
        pos += 1 + lw + ow
    return runs


def encode_runs(runs):
    out, prev = bytearray(), 0
    for lcn, length in runs:
        lb = length.to_bytes((length.bit_length() + 8) // 8, "little")
        delta = lcn - prev
        ob = delta.to_bytes((delta.bit_length() + 8) // 8 or 1, "little", signed=True)
        out += bytes([len(ob) << 4 | len(lb)]) + lb + ob
        prev = lcn
    return bytes(out + b"\0")


class Volume:
    def __init__(self, img, offset):
        self.img, self.offset = img, offset
        self.boot = img.read(offset, 512)
        bps = u16(self.boot, 11)
        raw = self.boot[13]
        spc = 1 << (256 - raw) if raw >= 0xE1 else raw
        self.bps, self.bpc = bps, bps * spc
        cpr = struct.unpack_from("<b", self.boot, 64)[0]
        self.rs = self.bpc * cpr if cpr > 0 else 1 << -cpr
        rec0, _ = unprotect(img.read(offset + u64(self.boot, 48) * self.bpc, self.rs))
        for a, t, _ in attributes(rec0):
            if t == 0x80 and rec0[a + 8] == 1 and rec0[a + 9] == 0:
                self.runs = decode_runs(rec0, a)
                self.count = u64(rec0, a + 48) // self.rs
                break

    def record(self, n):
        off, vcn = n * self.rs, 0
        for lcn, length in self.runs:
            if off < (vcn + length) * self.bpc:
                pos = lcn * self.bpc + off - vcn * self.bpc
                return self.img.read(self.offset + pos, self.rs)
            vcn += length
        return bytes(self.rs)


def flags(rec): return u16(rec, 22)
def is_file(rec): return rec[:4] == b"FILE"


def names_and_parents(rec):
    """Parent record numbers named by the $FILE_NAME attributes."""
    r, _ = unprotect(rec)
    out = []
    for a, t, _ in attributes(r):
        if t == 0x30 and r[a + 8] == 0:
            out.append(u64(r, a + u16(r, a + 20)) & 0xFFFFFFFFFFFF)
    return out


def pick_records(vol):
    """System records, then deleted files with their folders, then a few in use."""
    limit = min(vol.count, 4096)
    recs = {n: vol.record(n) for n in range(limit)}
    deleted = [n for n, r in recs.items()
               if is_file(r) and flags(r) == 0 and names_and_parents(r)]
    dirs = [n for n, r in recs.items() if n >= 24 and is_file(r) and flags(r) & 2]
    inuse = [n for n, r in recs.items() if n >= 24 and is_file(r) and flags(r) == 1]
    return recs, deleted, dirs, inuse


def write(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def to_4096(rec):
    """A 1024-byte record rebuilt as a 4096-byte one (9-entry update sequence)."""
    r, usn = unprotect(rec)
    first, used = u16(r, 20), u32(r, 24)
    new_first = (0x30 + 18 + 7) & ~7
    out = bytearray(4096)
    out[:0x30] = r[:0x30]
    struct.pack_into("<HH", out, 4, 0x30, 9)
    struct.pack_into("<H", out, 20, new_first)
    struct.pack_into("<II", out, 24, used - first + new_first, 4096)
    out[new_first:new_first + used - first] = r[first:used]
    return protect(out, usn)


def compact_volume(vol, keep):
    """Boot sector plus the kept records as a contiguous MFT, renumbered."""
    bpc, rs = vol.bpc, vol.rs
    renum = {old: new for new, old in enumerate(keep)}
    mft_lcn = max(1, -(-8192 // bpc))
    clusters = -(-len(keep) * rs // bpc)
    # The file ends after the last record: the walk reads the data size of
    # $MFT, not whole clusters. With large clusters the mirror is the MFT
    # itself, to keep the seed small.
    if bpc <= 4096:
        mirr_lcn = mft_lcn + clusters
        size = mirr_lcn * bpc + 4 * rs
    else:
        mirr_lcn = mft_lcn
        size = mft_lcn * bpc + len(keep) * rs
    out = bytearray(size)
    boot = bytearray(vol.boot)
    struct.pack_into("<QQQ", boot, 40, -(-size // vol.bps), mft_lcn, mirr_lcn)
    out[:512] = boot
    for new, old in enumerate(keep):
        r, usn = unprotect(vol.record(old))
        if r[:4] == b"FILE":
            struct.pack_into("<I", r, 44, new)
            for a, t, ln in attributes(r):
                if t == 0x30 and r[a + 8] == 0:
                    v = a + u16(r, a + 20)
                    parent = u64(r, v)
                    rec = parent & 0xFFFFFFFFFFFF
                    if rec in renum:
                        struct.pack_into("<Q", r, v, (parent & ~0xFFFFFFFFFFFF) | renum[rec])
                if new == 0 and t == 0x80 and r[a + 8] == 1 and r[a + 9] == 0:
                    struct.pack_into("<QQ", r, a + 16, 0, clusters - 1)
                    struct.pack_into("<QQQ", r, a + 40, clusters * bpc, len(keep) * rs, len(keep) * rs)
                    runs = encode_runs([(mft_lcn, clusters)])
                    rl = a + u16(r, a + 32)
                    room = a + ln - rl
                    assert len(runs) <= room
                    r[rl:a + ln] = runs + bytes(room - len(runs))
            data = protect(r, usn)
        else:
            data = bytes(r)
        out[mft_lcn * bpc + new * rs:mft_lcn * bpc + (new + 1) * rs] = data
        if new < 4 and mirr_lcn != mft_lcn:
            out[mirr_lcn * bpc + new * rs:mirr_lcn * bpc + (new + 1) * rs] = data
    return bytes(out)


def corpus_from_image(path, offset, label, four_k):
    if not os.path.exists(path):
        print("missing", path, file=sys.stderr)
        return
    vol = Volume(GzImage(path), offset)
    recs, deleted, dirs, inuse = pick_records(vol)
    chosen = [0, 5] + deleted[:6] + dirs[:3] + inuse[:3]
    seen = set()
    for n in chosen[:RECORDS_PER_IMAGE]:
        r = recs[n]
        h = hashlib.sha1(r).hexdigest()
        if not is_file(r) or h in seen:
            continue
        seen.add(h)
        write("record_fuzz", f"{label}-rec{n}", r)
        if four_k and vol.rs == 1024 and (n == 0 or n in deleted[:2]):
            write("record_fuzz", f"{label}-rec{n}-as4096", to_4096(r))
    if vol.bpc > 65536 or vol.rs != 1024:
        return
    parents = {p for n in deleted for p in names_and_parents(recs[n])}
    extra = sorted(set(deleted[:24]) | {p for p in parents if 24 <= p < len(recs)} | set(inuse[:2]))
    keep = list(range(24)) + [n for n in extra if n >= 24]
    seed = compact_volume(vol, keep)
    if len(seed) <= MAX_VOLUME_SEED:
        write("volume_fuzz", f"{label}-compact", seed)


def partition_seeds():
    for name, label in (("mbr_disk.img.gz", "mbr"), ("gpt_disk.img.gz", "gpt")):
        path = os.path.join(DATA, name)
        if os.path.exists(path):
            write("partition_fuzz", label, GzImage(path).read(0, 34 * 512))
    for arch, _, label in WINDOWS:
        path = os.path.join(SHARED, arch)
        if os.path.exists(path) and label != "win-gontfs":
            write("partition_fuzz", label, GzImage(path).read(0, 512))
    # MBR: one primary, an extended partition at LBA 4 holding three logical
    # partitions whose EBRs chain at LBA 4, 6 and 8 (relative to LBA 4).
    disk = bytearray(12 * 512)
    def entry(sector, i, ptype, lba, count):
        struct.pack_into("<B3xBxxxII", disk, sector * 512 + 446 + 16 * i, 0, ptype, lba, count)
        disk[sector * 512 + 510:sector * 512 + 512] = b"\x55\xaa"
    entry(0, 0, 0x07, 1, 2)
    entry(0, 1, 0x05, 4, 8)
    for k, ebr in enumerate((4, 6, 8)):
        entry(ebr, 0, 0x07, 1, 1)
        if k < 2:
            entry(ebr, 1, 0x05, ebr - 4 + 2, 2)
    write("partition_fuzz", "mbr-extended", bytes(disk))


def data_attribute(rec):
    """Offset of the unnamed $DATA attribute of an unprotected record, or None."""
    for a, t, _ in attributes(rec):
        if t == 0x80 and rec[a + 9] == 0 and (rec[a + 8] == 0 or u64(rec, a + 16) == 0):
            return a
    return None


def run_list_seeds():
    seen = set()
    for arch, off, label in NTFS3G:
        path = os.path.join(DATA, arch)
        if not os.path.exists(path):
            continue
        vol = Volume(GzImage(path), off)
        recs, deleted, _, _ = pick_records(vol)
        for n in [0] + deleted:
            r, _ = unprotect(recs[n])
            a = data_attribute(r)
            if a is None or r[a + 8] != 1:
                continue
            runs = bytes(r[a + u16(r, a + 32):a + u32(r, a + 4)])
            if runs in seen:
                continue
            seen.add(runs)
            write("run_list_fuzz", f"{label}-rec{n}", b"\0" + runs)


def lznt1_seeds():
    vol = Volume(GzImage(os.path.join(DATA, "c4096.img.gz")), 0)
    recs, deleted, _, _ = pick_records(vol)
    for n in deleted:
        r, _ = unprotect(recs[n])
        a = data_attribute(r)
        if a is None or r[a + 8] != 1 or not u16(r, a + 12) & 0xFF:
            continue
        unit = 1 << u16(r, a + 34)  # clusters per compression unit
        data, vcn = bytearray(), 0
        for lcn, length in decode_runs(r, a):
            for k in range(length):
                if vcn + k >= unit:
                    break
                if lcn is not None:
                    data += vol.img.read(vol.offset + (lcn + k) * vol.bpc, vol.bpc)
            vcn += length
        if data:
            write("lznt1_fuzz", f"c4096-rec{n}-unit0", b"\xff" + bytes(data))


def extract_seeds():
    vol = Volume(GzImage(os.path.join(DATA, "c512.img.gz")), 0)
    recs, deleted, _, _ = pick_records(vol)
    for n in deleted:
        raw = recs[n]
        r, _ = unprotect(raw)
        a = data_attribute(r)
        if a is None:
            continue
        resident = r[a + 8] == 0
        size = u32(r, a + 16) if resident else u64(r, a + 48)
        head = struct.pack("<QHHB", size, a, u16(r, 16), 1 if resident else 0)
        write("extract_fuzz", f"c512-rec{n}", head + raw)


def identify_seeds():
    src = os.path.join(DATA, "filetype")
    for name in sorted(os.listdir(src)):
        if name.endswith(".bin"):
            with open(os.path.join(src, name), "rb") as f:
                write("identify_fuzz", name[:-4], f.read())


def private_profile_seeds():
    written = ("[Font Set]\r\nFontName=宋体\r\nFontSize=9\r\nFontBold=0\r\nFontItalic=0\r\n"
               "FontCharset=134\r\n[Recovery]\r\nRecoverFileTime=1\r\nFullSelect=0\r\n"
               "FlatLvwHead=0\r\n")
    edited = ("; edited by hand\n[recovery]\nfullselect = 1\n\n[Font Set]\nFontSize=10.5\n"
              "FontName=\n[Font Set]\nFontSize=12\nno equals sign\n[Recovery\nFullSelect=0")
    write("private_profile_fuzz", "written", written.encode())
    write("private_profile_fuzz", "edited", edited.encode())
    write("private_profile_fuzz", "empty", b"")


def main():
    for arch, off, label in NTFS3G:
        corpus_from_image(os.path.join(DATA, arch), off, label, label in ("c4096", "fragmft"))
    for arch, off, label in WINDOWS:
        corpus_from_image(os.path.join(SHARED, arch), off, label, label == "win-gontfs")
    partition_seeds()
    run_list_seeds()
    lznt1_seeds()
    extract_seeds()
    identify_seeds()
    private_profile_seeds()
    for target in sorted(os.listdir(OUT)):
        d = os.path.join(OUT, target)
        files = os.listdir(d)
        total = sum(os.path.getsize(os.path.join(d, f)) for f in files)
        print(f"{target}: {len(files)} inputs, {total // 1024} KiB")


if __name__ == "__main__":
    main()
