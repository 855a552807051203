#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Deep-scan benchmark, as `make bench` runs it (bench/run.sh calls every
# bench/*_bench.sh): on a volume with more than 4 GiB of free clusters
# holding gigabytes of deleted content (bench/make_carve_image.sh, made once):
#  - `salvora-cli carve IMAGE --csv` against a plain read of exactly the same
#    free clusters (bench/tools/free_read.c; the free extents come from The
#    Sleuth Kit's blkls, not from our own bitmap code), warm cache, hyperfine;
#  - peak RSS of the carve on that volume and on a smaller one made the same
#    way: it must not grow with the volume;
#  - PhotoRec (Debian package testdisk) on the same image, free space only:
#    its time, and the files it and `salvora-cli recover --all-carved` write,
#    held against the image's manifest: every deleted file PhotoRec gets
#    byte-exact, we must get byte-exact too.
# Usage: carve_bench.sh BUILD_DIR   (environment: BENCH_DIR, default
#   /var/tmp/salvora-bench; BENCH_RUNS, runs per timing, default 3;
#   SALVORA_BENCH_PHOTOREC=0 leaves PhotoRec out). Needs root for the image.
set -uo pipefail

BUILD=$(cd "${1:?usage: carve_bench.sh BUILD_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
DIR=${BENCH_DIR:-/var/tmp/salvora-bench}
RUNS=${BENCH_RUNS:-3}
CLI=$BUILD/src/cli/salvora-cli
OUT=$BUILD/bench-results
mkdir -p "$OUT" "$DIR"

for tool in hyperfine /usr/bin/time python3 blkls fsstat cc; do
    command -v "$tool" >/dev/null || { echo "carve_bench.sh: $tool is missing" >&2; exit 1; }
done

# 5.5 GiB volume with 4.25 GiB of filler and 99 rounds of the samples; the
# small one has a fifth of that, for the memory comparison.
bash "$HERE/make_carve_image.sh" "$DIR" carve 5632 4352 || exit 1
SALVORA_CARVE_ROUNDS=20 bash "$HERE/make_carve_image.sh" "$DIR" carve_small 1280 870 || exit 1
IMG=$DIR/carve.img
SMALL=$DIR/carve_small.img

# The free extents, as byte ranges, from blkls's list of unallocated clusters.
free_extents() {  # image -> file
    local img=$1 out=$1.free
    if [ -s "$out" ] && [ "$out" -nt "$img.stamp" ]; then return 0; fi
    local bpc
    bpc=$(fsstat "$img" | awk -F': ' '/^Cluster Size/ { print $2; exit }')
    blkls -l "$img" | python3 -c '
import sys
bpc = int(sys.argv[1])
run_first = run_end = None
out = []
for line in sys.stdin:
    parts = line.strip().split("|")
    if len(parts) != 2 or parts[1] != "f" or not parts[0].isdigit():
        continue
    c = int(parts[0])
    if run_end == c:
        run_end += 1
        continue
    if run_first is not None:
        out.append(f"{run_first * bpc} {(run_end - run_first) * bpc}")
    run_first, run_end = c, c + 1
if run_first is not None:
    out.append(f"{run_first * bpc} {(run_end - run_first) * bpc}")
print("\n".join(out))
' "$bpc" >"$out.tmp" && mv "$out.tmp" "$out"
}
free_extents "$IMG" || exit 1
READER=$DIR/free_read
cc -O2 -o "$READER" "$HERE/tools/free_read.c" || exit 1

echo "== deep scan against a plain read of the same free clusters (hyperfine, warm cache)"
cat "$IMG" >/dev/null
hyperfine --warmup 1 --runs "$RUNS" --export-json "$OUT/carve_read.json" \
    -n read "$READER $IMG $IMG.free > /dev/null" \
    -n carve "$CLI carve $IMG --csv > /dev/null"

echo "== peak memory of salvora-cli carve --csv (/usr/bin/time -v)"
/usr/bin/time -v -o "$OUT/carve_time_big.txt" "$CLI" carve "$IMG" --csv >"$OUT/carve_finds.csv"
cat "$SMALL" >/dev/null
/usr/bin/time -v -o "$OUT/carve_time_small.txt" "$CLI" carve "$SMALL" --csv >/dev/null

# What each tool writes out, held against the manifest.
PR_STATUS=skipped
OURS=$DIR/carve.ours
PR=$DIR/carve.photorec
rm -rf "$OURS" "$PR"
echo "== salvora-cli recover --all-carved"
mkdir -p "$OURS"
/usr/bin/time -v -o "$OUT/carve_time_recover.txt" "$CLI" recover "$IMG" --to "$OURS" --all-carved >/dev/null
if [ "${SALVORA_BENCH_PHOTOREC:-1}" != 0 ]; then
    command -v photorec >/dev/null || apt-get install -y -q testdisk >/dev/null 2>&1
    if command -v photorec >/dev/null; then
        echo "== PhotoRec, free space only, every file type"
        mkdir -p "$PR"
        # PhotoRec writes photorec.log into the folder it runs in.
        (cd "$PR" && /usr/bin/time -v -o "$OUT/carve_time_photorec.txt" photorec /log /d "$PR/recup" \
            /cmd "$IMG" partition_none,fileopt,everything,enable,freespace,search >/dev/null 2>&1)
        PR_STATUS=$?
    else
        echo "carve_bench.sh: photorec is missing (Debian package testdisk); its figures are left out" >&2
    fi
fi

python3 - "$OUT" "$IMG" "$SMALL" "$OURS" "$PR" "$PR_STATUS" >"$OUT/carve_summary.txt" <<'PYEOF'
import collections, hashlib, json, os, re, sys
out, img, small, ours, pr, pr_status = sys.argv[1:7]

def hyper():
    r = {x["command"]: x for x in json.load(open(os.path.join(out, "carve_read.json")))["results"]}
    return r["read"], r["carve"]

def gnu_time(name):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return None
    text = open(path).read()
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    wall = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", text).group(1)
    secs = 0.0
    for p in wall.split(":"):
        secs = secs * 60 + float(p)
    user = float(re.search(r"User time \(seconds\): (\S+)", text).group(1))
    sys_ = float(re.search(r"System time \(seconds\): (\S+)", text).group(1))
    return {"rss": rss, "wall": secs, "user": user, "sys": sys_}

free_bytes = sum(int(l.split()[1]) for l in open(img + ".free") if l.strip())
manifest = [l.rstrip("\n").split("\t") for l in open(img.replace(".img", ".manifest.tsv"))][1:]
want = collections.Counter(m[2] for m in manifest)
name_of = {m[2]: m[0][5:] if m[0][:1] == "r" else m[0] for m in manifest}  # r012_photo.jpg -> photo.jpg
first = {}
for m in manifest:
    first.setdefault(min(int(m[1]), 4096), set()).add(m[3])
deleted_bytes = sum(int(m[1]) for m in manifest)

def classify(root):
    """Files under root: found, byte-exact (at most as many of a content as
    were deleted), cut/overlong (starts as a deleted file does), junk."""
    got = collections.Counter()
    found = inexact = 0
    for d, _, files in os.walk(root):
        for f in files:
            if d == root and f in ("photorec.log", "report.xml"):
                continue
            p = os.path.join(d, f)
            found += 1
            h = hashlib.sha256()
            with open(p, "rb") as fh:
                head = fh.read(4096)
                h.update(head)
                while True:
                    b = fh.read(1 << 20)
                    if not b:
                        break
                    h.update(b)
            digest = h.hexdigest()
            if digest in want:
                got[digest] += 1
            elif any(len(head) >= n and hashlib.sha256(head[:n]).hexdigest() in s for n, s in first.items()):
                inexact += 1
    exact = collections.Counter({k: min(v, want[k]) for k, v in got.items()})
    extra = sum(got.values()) - sum(exact.values())  # more copies of a content than were deleted
    return {"found": found, "exact": exact, "inexact": inexact + extra,
            "junk": found - sum(got.values()) - inexact}

read, carve = hyper()
big, sm = gnu_time("carve_time_big.txt"), gnu_time("carve_time_small.txt")
rec, prt = gnu_time("carve_time_recover.txt"), gnu_time("carve_time_photorec.txt")
mib = 1024 * 1024
rows = []
def verdict(ok): return "met" if ok else "MISSED"
rows.append(("free clusters read (blkls extents)", f"{free_bytes / mib:.0f} MiB", ">= 4096 MiB", verdict(free_bytes >= 4 << 30)))
rows.append(("deleted content in them", f"{deleted_bytes / mib:.0f} MiB, {len(manifest)} files", "", ""))
rows.append(("plain read of them (wall | user+sys)", f"{read['median']:.2f} s | {read['user'] + read['system']:.2f} s", "", ""))
rows.append(("carve --csv (wall | user+sys)", f"{carve['median']:.2f} s | {carve['user'] + carve['system']:.2f} s", "", ""))
r_rate, c_rate = free_bytes / read["median"] / mib, free_bytes / carve["median"] / mib
rows.append(("throughput read | carve", f"{r_rate:.0f} | {c_rate:.0f} MiB/s", "", ""))
rows.append(("carve / read throughput", f"{100 * c_rate / r_rate:.0f} %", ">= 70 %", verdict(c_rate >= 0.7 * r_rate)))
rows.append(("carve peak RSS, 5.5 GiB | 1.25 GiB volume", f"{big['rss'] / 1024:.1f} | {sm['rss'] / 1024:.1f} MiB", "no growth",
             verdict(big["rss"] <= sm["rss"] * 1.25 + 16 * 1024)))
rows.append(("recover --all-carved (wall, peak RSS)", f"{rec['wall']:.2f} s, {rec['rss'] / 1024:.1f} MiB", "", ""))
o = classify(ours)
def counts(c): return f"{c['found']} / {sum(c['exact'].values())} / {c['inexact']} / {c['junk']}"
rows.append(("ours: found / byte-exact / cut / junk", counts(o), "", ""))
missing = []
if prt and pr_status == "0":
    p = classify(pr)
    rows.append(("PhotoRec (wall, peak RSS)", f"{prt['wall']:.2f} s, {prt['rss'] / 1024:.1f} MiB", "", ""))
    rows.append(("PhotoRec / carve --csv time", f"{prt['wall'] / carve['median']:.1f}x", "", ""))
    rows.append(("PhotoRec: found / byte-exact / cut / junk", counts(p), "", ""))
    missing = sorted((name_of[h], n - o["exact"][h]) for h, n in p["exact"].items() if o["exact"][h] < n)
    rows.append(("PhotoRec exact, ours not", str(sum(n for _, n in missing)), "0", verdict(not missing)))
    rows.append(("junk finds ours | PhotoRec", f"{o['junk']} | {p['junk']}", "ours fewer",
                 verdict(o["junk"] <= p["junk"])))
else:
    rows.append(("PhotoRec", "not run" if pr_status == "skipped" else f"failed ({pr_status})", "", ""))

print()
print(f"deep-scan benchmark: {os.path.basename(img)}; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
w = max(len(r[0]) for r in rows)
for name, value, target, v in rows:
    print(f"  {name:<{w}}  {value:<28} {target:<12} {v}")
for name, n in missing:
    print(f"  PhotoRec got {n} more exact copies of {name}")
PYEOF
status=$?
cat "$OUT/carve_summary.txt"
rm -rf "$OURS" "$PR"
exit $status
