# SPDX-License-Identifier: GPL-3.0-or-later
#
# Helper of differential_check.sh: fills a mounted volume with random files
# and deletes some of them ("populate"), then compares salvora-cli's view of
# the image with The Sleuth Kit's and with what was written ("compare").
# Not run by the test suite.

import csv
import hashlib
import io
import json
import os
import random
import re
import struct
import subprocess
import sys

# ---------------------------------------------------------------------------
# populate MNT SEED CLUSTER VOLBYTES TRUTH.json [reuse]

WORDS = ["report", "photo", "Budget 2013", "notes", "draft", "invoice", "data",
         "archive", "résumé", "Übersicht", "資料", "报告", "写真", "照片 2013",
         "файл", "παράδειγμα", "😀", "🎉 party", "a,b,c", "it's", "say \"hi\"",
         "semi;colon", "100% done", "x&y", "#tag", "tab-free", "[brackets]",
         "{braces}", "dots.in.name", "trailing space ", "UPPER", "mIxEd"]
EXTS = [".txt", ".jpg", ".pdf", ".docx", ".bin", ".dat", "", ".tar.gz", ".中文"]


def rand_name(rng, used):
    for _ in range(100):
        kind = rng.random()
        if kind < 0.15:  # long name
            n = rng.randint(60, 180)
            base = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz 0123456789_-") for _ in range(n))
            name = base.strip() + rng.choice(EXTS)
        elif kind < 0.25:  # 8.3 conflicting: many names sharing the first 6 characters
            name = "Long File Name %d%s" % (rng.randint(1, 40), rng.choice(EXTS))
        else:
            parts = [rng.choice(WORDS) for _ in range(rng.randint(1, 3))]
            name = " ".join(parts) + rng.choice(EXTS)
        name = name.strip(" ")
        if name and name not in (".", "..") and name.lower() not in used:
            used.add(name.lower())
            return name
    n = "file%d" % rng.randint(0, 10**9)
    used.add(n.lower())
    return n


def rand_content(rng, size):
    # Fast pseudo-random bytes: a random block repeated with a per-offset tag
    # so a cluster read from the wrong place never matches.
    blk = rng.randbytes(4096)
    out = bytearray()
    off = 0
    while off < size:
        chunk = struct.pack("<Q", off) + blk[8:]
        out += chunk
        off += len(chunk)
    return bytes(out[:size])


def sha(b):
    return hashlib.sha256(b).hexdigest()


def populate(mnt, seed, cluster, volbytes, truth_path, reuse):
    rng = random.Random(seed)
    budget = int(volbytes * 0.45)
    files = []   # dicts: path, size, sha, streams, links, kind
    dirs = [""]
    used_by_dir = {"": set()}

    def mkdir(parent):
        name = rand_name(rng, used_by_dir[parent])
        rel = (parent + "/" + name) if parent else name
        os.mkdir(os.path.join(mnt, rel))
        dirs.append(rel)
        used_by_dir[rel] = set()
        return rel

    for _ in range(rng.randint(3, 8)):
        mkdir(rng.choice(dirs))
    # one deep chain
    d = rng.choice(dirs)
    for _ in range(rng.randint(5, 14)):
        d = mkdir(d)

    compressed_dir = None
    if cluster <= 4096 and rng.random() < 0.7:
        compressed_dir = mkdir("")
        try:
            p = os.path.join(mnt, compressed_dir)
            attr = int.from_bytes(os.getxattr(p, "system.ntfs_attrib"), "little")
            os.setxattr(p, "system.ntfs_attrib", (attr | 0x800).to_bytes(4, "little"))
        except OSError as e:
            print("compression not set: %s" % e, file=sys.stderr)
            compressed_dir = None

    def pick_size():
        r = rng.random()
        if r < 0.08:
            return 0
        if r < 0.40:
            return rng.randint(1, 700)
        if r < 0.50:
            return cluster
        if r < 0.85:
            return rng.randint(cluster + 1, cluster * rng.randint(2, 40))
        return rng.randint(1, max(2, min(budget // 8, 3 << 20)))

    spent = 0
    nfiles = rng.randint(40, 110)
    for i in range(nfiles):
        folder = rng.choice(dirs)
        name = rand_name(rng, used_by_dir[folder])
        rel = (folder + "/" + name) if folder else name
        p = os.path.join(mnt, rel)
        size = pick_size()
        vfs = os.statvfs(mnt)
        if spent + size > budget or size > vfs.f_bavail * vfs.f_frsize // 4:
            size = rng.randint(0, 700)
        kind = []
        if rng.random() < 0.1 and size > 3 * cluster:  # sparse
            hole = rng.randint(1, 10) * 16 * cluster
            data = rand_content(rng, size)
            with open(p, "wb") as f:
                f.write(data[: size // 3])
                f.seek(hole + size // 3)
                f.write(data[size // 3:])
            data = data[: size // 3] + b"\0" * hole + data[size // 3:]
            size = len(data)
            kind.append("sparse")
        elif rng.random() < 0.05:  # truncate-extended: all hole, or a hole at the end
            data = rand_content(rng, rng.randint(0, 700))
            with open(p, "wb") as f:
                f.write(data)
            total = len(data) + rng.randint(1, 40) * cluster
            os.truncate(p, total)
            data = data + b"\0" * (total - len(data))
            size = total
            kind.append("truncated")
        else:
            data = rand_content(rng, size)
            with open(p, "wb") as f:
                f.write(data)
        spent += size
        rec = {"path": rel, "size": size, "sha": sha(data), "streams": {}, "kind": kind,
               "compressed": compressed_dir is not None and rel.startswith(compressed_dir + "/")}
        if rng.random() < 0.15:  # alternate data streams through user.* xattrs
            for _ in range(rng.randint(1, 3)):
                sname = rng.choice(["Zone.Identifier", "note", "big", "流", "s p a c e", "thumb"])
                ssize = rng.choice([0, rng.randint(1, 600), rng.randint(700, 60000)])
                sdata = rand_content(rng, ssize)
                try:
                    os.setxattr(p, "user." + sname, sdata)
                    rec["streams"][sname] = {"size": ssize, "sha": sha(sdata)}
                except OSError as e:
                    print("stream %s on %s: %s" % (sname, rel, e), file=sys.stderr)
        if "Long File Name" in name and rng.random() < 0.7:
            base, ext = os.path.splitext(name)
            short = "LONGFI~%d%s" % (rng.randint(1, 9), ext[:4].upper() if ext.isascii() else "")
            try:
                os.setxattr(p, "system.ntfs_dos_name", short.encode())
                rec["kind"].append("dos")
            except OSError:
                pass
        files.append(rec)

    # compressed files: compressible text, so the compression units really shrink
    if compressed_dir is not None:
        for _ in range(rng.randint(4, 8)):
            name = rand_name(rng, used_by_dir[compressed_dir])
            rel = compressed_dir + "/" + name
            size = rng.choice([rng.randint(1, 700), rng.randint(cluster, 40 * cluster), 16 * cluster])
            line = ("%s line " % name).encode()
            data = b"".join(line + b"%08d\n" % i for i in range(size // len(line) + 1))[:size]
            if rng.random() < 0.5:
                data = data[: size // 2] + rand_content(rng, size - size // 2)  # part incompressible
            with open(os.path.join(mnt, rel), "wb") as f:
                f.write(data)
            files.append({"path": rel, "size": size, "sha": sha(data), "streams": {}, "kind": ["compressed"],
                          "compressed": True})

    # hard links
    for f in rng.sample(files, min(len(files), rng.randint(0, 4))):
        folder = rng.choice(dirs)
        name = rand_name(rng, used_by_dir[folder])
        rel = (folder + "/" + name) if folder else name
        try:
            os.link(os.path.join(mnt, f["path"]), os.path.join(mnt, rel))
            f.setdefault("links", []).append(rel)
        except OSError as e:
            print("link %s: %s" % (rel, e), file=sys.stderr)

    # fragmented: two to three files written interleaved, a few clusters at a time
    nfrag = rng.randint(2, 3)
    frag = []
    for _ in range(nfrag):
        folder = rng.choice(dirs)
        name = rand_name(rng, used_by_dir[folder])
        rel = (folder + "/" + name) if folder else name
        size = cluster * rng.randint(8, 40) + rng.randint(0, cluster - 1)
        vfs = os.statvfs(mnt)
        size = min(size, vfs.f_bavail * vfs.f_frsize // (2 * nfrag))
        frag.append((rel, rand_content(rng, size)))
    handles = [open(os.path.join(mnt, r), "wb") for r, _ in frag]
    step = cluster * rng.randint(1, 3)
    off = 0
    while any(off < len(d) for _, d in frag):
        for h, (_, d) in zip(handles, frag):
            if off < len(d):
                h.write(d[off:off + step])
                h.flush()
                os.fsync(h.fileno())
        off += step
    for h in handles:
        h.close()
    for rel, d in frag:
        files.append({"path": rel, "size": len(d), "sha": sha(d), "streams": {}, "kind": ["fragmented"],
                      "compressed": compressed_dir is not None and rel.startswith(compressed_dir + "/")})

    # record numbers while live
    for f in files:
        st = os.stat(os.path.join(mnt, f["path"]))
        f["record"] = st.st_ino & 0xFFFFFFFFFFFF
    with open(truth_path, "w") as out:
        json.dump({"seed": seed, "cluster": cluster, "files": files, "dirs": dirs}, out)


def delete_phase(mnt, seed, truth_path, reuse):
    with open(truth_path) as fh:
        truth = json.load(fh)
    rng = random.Random(seed * 7919 + 1)
    files, dirs = truth["files"], truth["dirs"]
    order = 0
    # whole folders first (not the root), then single files
    victims_dirs = [d for d in dirs[1:] if rng.random() < 0.2]
    victims_dirs = [d for d in victims_dirs if not any(d.startswith(v + "/") for v in victims_dirs)]
    for d in victims_dirs:
        subprocess.run(["rm", "-rf", "--", os.path.join(mnt, d)], check=True)
    gone_dir = lambda p: any(p == d or p.startswith(d + "/") for d in victims_dirs)
    for f in files:
        names = [f["path"]] + f.get("links", [])
        names = [n for n in names if not gone_dir(n)]
        if names and rng.random() < 0.55:
            for n in names:
                try:
                    os.unlink(os.path.join(mnt, n))
                except FileNotFoundError:
                    pass
            names = []
        f["deleted"] = not names
        if f["deleted"]:
            order += 1
            f["order"] = order
    truth["deleted_dirs"] = victims_dirs
    if reuse:
        # new files afterwards, to take some of the freed clusters and records
        # new files afterwards, to take some of the freed clusters and
        # records; some deleted again, so two deleted files claim the same
        # clusters and the one freed later decides
        freed = sum(f["size"] for f in files if f["deleted"])
        newd = []
        spent = 0
        i = 0
        while spent < freed // 2 and i < 60:
            size = rng.randint(1, truth["cluster"] * rng.randint(1, 30))
            p = os.path.join(mnt, "after-%d.bin" % i)
            data = rand_content(rng, size)
            with open(p, "wb") as fh:
                fh.write(data)
            rec = os.stat(p).st_ino & 0xFFFFFFFFFFFF
            newd.append(rec)
            spent += size
            i += 1
            if rng.random() < 0.4:
                os.unlink(p)
                order += 1
                files.append({"path": "after-%d.bin" % (i - 1), "size": size, "sha": sha(data), "streams": {},
                              "kind": ["after"], "compressed": False, "record": rec, "deleted": True,
                              "order": order})
        truth["new_records"] = newd
    with open(truth_path, "w") as out:
        json.dump(truth, out)


# ---------------------------------------------------------------------------
# compare IMG CLI TRUTH.json WORKDIR

def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


class Istat:
    def __init__(self, text):
        self.text = text
        self.allocated = "\nAllocated" in text and "\nNot Allocated" not in text
        self.si = {}
        m = re.search(r"\$STANDARD_INFORMATION Attribute Values:(.*?)\n\n", text, re.S)
        if m:
            for key in ("Created", "File Modified", "MFT Modified", "Accessed"):
                mm = re.search(r"^%s:\t(.*)$" % key, m.group(1), re.M)
                if mm:
                    self.si[key] = mm.group(1).strip()
        self.attrs = []  # (type, id, name, resident, size, clusters)
        blocks = re.split(r"\n(?=Type: )", text.split("\nAttributes: \n", 1)[-1])
        for b in blocks:
            mm = re.match(r"Type: (\$\w+) \((\d+)-(\d+)\)\s+Name: (.*?)\s+(Non-Resident|Resident)(.*?)size: (\d+)", b)
            if not mm:
                continue
            clusters = []
            walked = True
            if "\n" in b and mm.group(5) == "Non-Resident":
                for line in b.split("\n")[1:]:
                    if re.fullmatch(r"[\d ]*", line):
                        clusters += [int(x) for x in line.split()]
                    elif line.startswith("Error"):
                        walked = False  # istat could not walk the runs
                        break
            self.attrs.append({"type": mm.group(1), "tid": int(mm.group(2)), "id": int(mm.group(3)),
                               "name": mm.group(4), "resident": mm.group(5) == "Resident",
                               "size": int(mm.group(7)), "clusters": clusters, "walked": walked,
                               "head": b.split("\n", 1)[0]})

    def data(self, name):
        want = "N/A" if not name else name
        for a in self.attrs:
            if a["type"] == "$DATA" and a["name"] == want:
                return a
        return None


def tsk_time(s):
    # "2026-12-13 07:21:52.406721300 (UTC)" -> "2026-12-13T07:21:52.4067213Z"
    m = re.match(r"(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d)\.(\d{9})", s)
    if not m:
        return s
    frac = m.group(3)[:7]
    return "%sT%s.%sZ" % (m.group(1), m.group(2), frac)


def our_time(s):
    # keep 7 fraction digits; ours may drop trailing zeros
    m = re.match(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d+))?Z", s)
    if not m:
        return s
    return "%s.%sZ" % (m.group(1), (m.group(2) or "").ljust(7, "0"))


def orphan_match(ours, theirs):
    # Both tools put a file whose folder chain breaks under "/$OrphanFiles";
    # The Sleuth Kit adds "OrphanFile-N" for a folder it cannot name. Equal
    # once those are dropped, or one knows more of the chain than the other.
    if not ours.startswith("/$OrphanFiles"):
        return False
    o = ours[len("/$OrphanFiles"):]
    for t in theirs:
        if not t.startswith("/$OrphanFiles"):
            continue
        t = re.sub(r"^(/OrphanFile-\d+)+", "", t[len("/$OrphanFiles"):])
        t = re.sub(r"^.*/OrphanFile-\d+", "", t)
        if o == t or o.endswith(t) or t.endswith(o):
            return True
    return False


def compare(img, cli, truth_path, work):
    with open(truth_path) as fh:
        truth = json.load(fh)
    cluster = truth["cluster"]
    problems = []
    notes = []

    def bad(msg):
        problems.append(msg)

    scan = run([cli, "scan", "--csv", "--streams", "--quiet", img])
    if scan.returncode != 0:
        bad("scan exit %d: %s" % (scan.returncode, scan.stderr.decode(errors="replace")[:500]))
    rows = list(csv.DictReader(io.StringIO(scan.stdout.decode())))
    ours = {}
    for r in rows:
        ours.setdefault((int(r["record"]), r["stream"]), []).append(r)

    rdir = os.path.join(work, "recovered")
    subprocess.run(["rm", "-rf", rdir])
    os.makedirs(rdir)
    rec = run([cli, "recover", "--all", "--streams", "--json", "--quiet", "--to", rdir, img])
    recovered = {}
    for line in rec.stdout.decode().splitlines():
        try:
            j = json.loads(line)
        except ValueError:
            bad("recover: not JSON: %r" % line[:200])
            continue
        name = j["name"]
        stream = ""
        base = name
        # "file:stream" rows: the stream is what follows the record's own name
        recovered.setdefault(j["record"], []).append(j)
    if rec.returncode not in (0, 3):
        bad("recover exit %d: %s" % (rec.returncode, rec.stderr.decode(errors="replace")[:500]))

    fls = run(["fls", "-rd", "-p", img])
    entries = {}
    for line in fls.stdout.decode(errors="replace").splitlines():
        m = re.match(r"^(\S+/\S+) \* (\d+)(?:-(\d+)-(\d+))?(\(realloc\))?:\t(.*)$", line)
        if not m:
            continue
        typ, inum, realloc, path = m.group(1), int(m.group(2)), m.group(5), m.group(6)
        if realloc or not typ.endswith("/r"):
            continue
        entries.setdefault(inum, []).append(path)

    istats = {}

    def get_istat(inum):
        if inum not in istats:
            istats[inum] = Istat(run(["istat", "-z", "UTC", img, str(inum)]).stdout.decode(errors="replace"))
        return istats[inum]

    # allocation bitmap and per-record header facts
    bitmap = run(["icat", img, "6"]).stdout
    mft = run(["icat", img, "0"]).stdout
    boot = open(img, "rb").read(512)
    cpr = struct.unpack("<b", boot[64:65])[0]
    bps = struct.unpack("<H", boot[11:13])[0]
    csize = bps * boot[13] if boot[13] <= 128 else bps * (1 << (256 - boot[13]))
    rsize = cpr * csize if cpr > 0 else 1 << -cpr

    def lsn(inum):
        return struct.unpack("<Q", mft[inum * rsize + 8: inum * rsize + 16])[0]

    def allocated(c):
        return c // 8 < len(bitmap) and (bitmap[c // 8] >> (c % 8)) & 1

    # deleted records with their data clusters, for "freed later" claims
    deleted_inums = set(entries)
    deleted_inums |= {int(r["record"]) for r in rows}

    def clusters_of(inum, stream):
        a = get_istat(inum).data(stream)
        if not a or a["resident"]:
            return []
        return [c for c in a["clusters"] if c != 0]

    def freed_key(inum):
        st = get_istat(inum)
        return (lsn(inum), st.si.get("MFT Modified", ""))

    claims = {}
    for inum in deleted_inums:
        st = get_istat(inum)
        if st.allocated:
            continue
        for a in st.attrs:
            if a["type"] == "$DATA" and not a["resident"]:
                for c in a["clusters"]:
                    if c:
                        claims.setdefault(c, set()).add(inum)

    use_lsn = any(lsn(i) for i in deleted_inums)

    def later(a, b):  # a freed later than b
        if use_lsn:
            return lsn(a) > lsn(b)
        return get_istat(a).si.get("MFT Modified", "") > get_istat(b).si.get("MFT Modified", "")

    def expected_state(inum, stream):
        st = get_istat(inum)
        a = st.data(stream)
        if a is None or a["size"] == 0:
            return "no_data"
        if a["resident"]:
            return "intact"
        cl = [c for c in a["clusters"] if c != 0]
        # clusters past the allocated length do not matter; istat lists allocated ones
        if not cl:
            return "intact"
        used = sum(1 for c in cl if allocated(c))
        if used == len(cl):
            return "overwritten"
        if used:
            return "partly_overwritten"
        for c in cl:
            for other in claims.get(c, ()):
                if other != inum and later(other, inum):
                    return "maybe_overwritten"
        return "intact"

    checked = 0
    for inum, paths in sorted(entries.items()):
        st = get_istat(inum)
        if st.allocated:
            continue
        if inum < 24:
            continue  # reserved system records, never a user's file
        names = {("/" + p).rsplit("/", 1)[1]: 1 for p in paths}
        folders = {(("/" + p).rsplit("/", 1)[0] or "/") for p in paths}
        r = ours.get((inum, ""))
        main = st.data("")
        nameless = "$FILE_NAME" not in [a["type"] for a in st.attrs]
        if not r:
            anyrow = [k for k in ours if k[0] == inum]
            if nameless and (main is None or main["size"] == 0) and anyrow:
                notes.append("record %d: nameless, empty main data: streams only" % inum)
                r = ours[anyrow[0]]
            else:
                bad("record %d (%s): listed by fls -rd, no row of ours" % (inum, paths[0]))
                continue
        r = r[0]
        checked += 1
        if r["name_source"] == "record":
            # The record lost its $FILE_NAME (ntfs-3g drops it on some
            # deletes); fls names it from the parent's index, we do not.
            notes.append("record %d: nameless to us (%s), fls says %s" % (inum, r["name"], paths[0]))
        elif r["name"] not in names:
            bad("record %d: name %r, fls says %r" % (inum, r["name"], paths))
        if r["name_source"] != "record" and r["folder"].startswith("/$OrphanFiles") \
                and not orphan_match(r["folder"], folders):
            # fls walks the folders' indexes and so passes a folder whose
            # record lost its $FILE_NAME; the record alone cannot tell its
            # name. Anything else breaking our chain is a fault.
            tail = r["folder"][len("/$OrphanFiles"):]
            for t in folders:
                if t.endswith(tail) and (not tail or t[len(t) - len(tail) - 1:len(t) - len(tail)] == "/" or tail.startswith("/")):
                    above = t[:len(t) - len(tail)].strip("/")
                    found = run(["ifind", "-n", above, img]).stdout.decode().strip()
                    if found.isdigit() and "$FILE_NAME" not in [a["type"] for a in get_istat(int(found)).attrs]:
                        notes.append("record %d (%s): folder %s; fls passes nameless folder record %s: %s"
                                     % (inum, r["name"], r["folder"], found, t))
                        break
            else:
                bad("record %d (%s): folder %r, fls says %r" % (inum, r["name"], r["folder"], sorted(folders)))
        elif r["name_source"] != "record" and r["folder"] not in folders and not orphan_match(r["folder"], folders):
            bad("record %d (%s): folder %r, fls says %r" % (inum, r["name"], r["folder"], sorted(folders)))
        for key, col in (("Created", "created"), ("File Modified", "modified"),
                         ("MFT Modified", "mft_changed"), ("Accessed", "accessed")):
            if key in st.si and tsk_time(st.si[key]) != our_time(r[col]):
                bad("record %d (%s): %s %s, istat %s" % (inum, r["name"], col, r[col], st.si[key]))
        streams = [("", st.data(""))] + [(a["name"], a) for a in st.attrs
                                        if a["type"] == "$DATA" and a["name"] != "N/A"]
        for sname, a in streams:
            rr = ours.get((inum, sname))
            if not rr:
                if a is not None and not (nameless and a["size"] == 0):
                    bad("record %d (%s): stream %r has no row" % (inum, r["name"], sname))
                continue
            rr = rr[0]
            size = a["size"] if a else 0
            if int(rr["size"]) != size:
                bad("record %d (%s) stream %r: size %s, istat %d" % (inum, r["name"], sname, rr["size"], size))
            exp = expected_state(inum, sname)
            if a is not None and not a.get("walked", True):
                notes.append("record %d (%s) stream %r: istat cannot walk it (%s); ours %s" % (inum, r["name"], sname, a["head"], rr["state"]))
            elif rr["state"] != exp:
                bad("record %d (%s) stream %r: state %s, expected %s" % (inum, r["name"], sname, rr["state"], exp))
            if rr["state"] == "intact" and a is not None:
                want = run(["icat", img, "%d-%d-%d" % (inum, a["tid"], a["id"])]).stdout
                base = r["name"][:-len(r["stream"]) - 1] if r["stream"] else r["name"]
                disp = base + (":" + sname if sname else "")
                js = [j for j in recovered.get(inum, []) if j["name"] == disp]
                if not js:
                    bad("record %d: %r not recovered" % (inum, disp))
                    continue
                j = js[0]
                if not j["ok"]:
                    bad("record %d: %r recovery failed: %s" % (inum, disp, j["error"]))
                    continue
                got = open(j["path"], "rb").read()
                if got != want:
                    bad("record %d: %r recovered bytes differ from icat (%d vs %d bytes)" % (inum, disp, len(got), len(want)))
    # against what was written
    newrecs = set(truth.get("new_records", []))
    # a record freed twice holds the last file that had it
    last = {}
    for f in truth["files"]:
        if f.get("deleted") and f.get("order", 0) >= last.get(f["record"], {}).get("order", 0):
            last[f["record"]] = f
    for f in truth["files"]:
        if not f.get("deleted") or last[f["record"]] is not f:
            continue
        inum = f["record"]
        rr = ours.get((inum, "")) or [v[0] for k, v in ours.items() if k[0] == inum and f["size"] == 0]
        if not rr:
            if inum not in newrecs and not get_istat(inum).allocated:
                bad("written file %s (record %d) deleted, no row" % (f["path"], inum))
            continue
        r = rr[0]
        if get_istat(inum).allocated or r["name_source"] == "record":
            continue
        want_names = {}
        for n in [f["path"]] + f.get("links", []):
            want_names.setdefault(n.rsplit("/", 1)[-1], []).append("/" + n.rsplit("/", 1)[0] if "/" in n else "/")
        if r["name"] not in want_names:
            bad("written file %s (record %d): name %r" % (f["path"], inum, r["name"]))
        else:
            folder = r["folder"]
            okf = folder in want_names[r["name"]]
            if not okf and folder.startswith("/$OrphanFiles"):
                tail = folder[len("/$OrphanFiles"):]
                okf = any(w.endswith(tail) for w in want_names[r["name"]])
                if okf:
                    notes.append("record %d (%s): folder %s, written in %s" % (inum, r["name"], folder, want_names[r["name"]]))
            if not okf:
                bad("written file %s (record %d): folder %r" % (f["path"], inum, folder))
        if int(r["size"]) != f["size"]:
            bad("written file %s (record %d): size %s, written %d" % (f["path"], inum, r["size"], f["size"]))
        if r["state"] == "intact":
            disp = r["name"]
            js = [j for j in recovered.get(inum, []) if j["name"] == disp and j["ok"]]
            if js and sha(open(js[0]["path"], "rb").read()) != f["sha"]:
                # After reuse a file written later, deleted and its record
                # taken again may have covered these clusters: no record
                # tells of it any more, so no tool can see it.
                (notes.append if newrecs else bad)("written file %s (record %d): intact, recovered bytes differ from what was written" % (f["path"], inum))
            for sname, s in f["streams"].items():
                js = [j for j in recovered.get(inum, []) if j["name"] == disp + ":" + sname and j["ok"]]
                sr = ours.get((inum, sname))
                if sr and sr[0]["state"] == "intact" and js and sha(open(js[0]["path"], "rb").read()) != s["sha"]:
                    (notes.append if newrecs else bad)("written file %s stream %s: recovered bytes differ" % (f["path"], sname))
    print("checked %d deleted records (%d rows of ours, %d fls entries)" % (checked, len(rows), len(entries)))
    for n in notes:
        print("note: " + n)
    for p in problems:
        print("DIFF: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "populate":
        populate(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], False)
    elif cmd == "delete":
        delete_phase(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5] == "1")
    elif cmd == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]))
