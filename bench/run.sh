#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The benchmarks, as `make bench` runs them: scan speed and memory on the big
# generated images (made once by make_big_image.sh), the CSV listing of
# salvora-cli against `ntfsundelete -s` on the same image, scan time and
# memory on the ten-million-record volume (made once by make_huge_image.sh;
# SALVORA_BENCH_HUGE=0 skips it; as root, the scan and the bare read also
# right after emptying the page cache, SALVORA_BENCH_COLD=0 leaves that out), then every
# bench/*_bench.sh that others add (each gets BUILD_DIR). Prints a short
# table with the targets.
# Needs: hyperfine, /usr/bin/time (Debian package "time"), ntfs-3g's
# ntfsundelete, python3; root for the one-time image build.
# Usage: run.sh BUILD_DIR   (environment: BENCH_DIR, default /var/tmp/salvora-bench;
#                            BENCH_RUNS, runs per measurement, default 3)
set -uo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
DIR=${BENCH_DIR:-/var/tmp/salvora-bench}
RUNS=${BENCH_RUNS:-3}
CLI=$BUILD/src/cli/salvora-cli
SCAN_BENCH=$BUILD/bench/scan_bench
OUT=$BUILD/bench-results
mkdir -p "$OUT"

for tool in hyperfine /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done

scan_images() {
    if ! bash "$HERE/make_big_image.sh" "$DIR"; then
        echo "run.sh: no big image; skipping the scan benchmarks" >&2
        return 1
    fi
    local big=$DIR/big.img few=$DIR/big_few.img
    echo "== scan_bench (best of $RUNS after a warm-up read; as root also with the page cache emptied)"
    local cold=
    [ "$(id -u)" = 0 ] && [ "${SALVORA_BENCH_COLD:-1}" != 0 ] && cold=cold
    "$SCAN_BENCH" "$big" "$RUNS" $cold | tee "$OUT/scan_big.txt"
    "$SCAN_BENCH" "$few" "$RUNS" | tee "$OUT/scan_few.txt"

    echo "== salvora-cli scan --csv and ntfsundelete -s (hyperfine, warm cache)"
    hyperfine --warmup 1 --runs "$RUNS" --export-json "$OUT/cli.json" \
        "$CLI scan --csv $big > /dev/null"
    hyperfine --warmup 1 --runs "$RUNS" --export-json "$OUT/cli_stream.json" \
        "$CLI scan --csv --stream $big > /dev/null"
    hyperfine --warmup 1 --runs "$RUNS" --export-json "$OUT/ntfsundelete.json" \
        "ntfsundelete -s $big > /dev/null"

    echo "== peak memory of salvora-cli scan --csv, and with --stream (/usr/bin/time -v)"
    for img in "$big" "$few"; do
        /usr/bin/time -v "$CLI" scan --csv "$img" 2> "$OUT/time_$(basename "$img").txt" >/dev/null
        /usr/bin/time -v "$CLI" scan --csv --stream "$img" 2> "$OUT/time_stream_$(basename "$img").txt" >/dev/null
    done

    python3 - "$OUT" "$big" "$few" <<'PYEOF'
import json, os, re, sys
out, big, few = sys.argv[1:4]

def result(name):
    text = open(os.path.join(out, name)).read()
    line = [l for l in text.splitlines() if l.startswith("RESULT ")][-1]
    return {k: float(v) for k, v in (kv.split("=") for kv in line.split()[1:])}

# Wall time: the best of the runs, as for the floor and the engine (a run
# the host slowed says nothing of the program); CPU time: their mean.
def hyper(name):
    r = json.load(open(os.path.join(out, name)))["results"][0]
    return r["min"], r["user"] + r["system"]

def max_rss(img, kind="time_"):
    text = open(os.path.join(out, kind + os.path.basename(img) + ".txt")).read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))

b, f = result("scan_big.txt"), result("scan_few.txt")
cli_wall, cli_cpu = hyper("cli.json")
nu_wall, nu_cpu = hyper("ntfsundelete.json")
rss_big, rss_few = max_rss(big), max_rss(few)
stream_wall, stream_cpu = hyper("cli_stream.json")
srss_big, srss_few = max_rss(big, "time_stream_"), max_rss(few, "time_stream_")

def verdict(ok): return "met" if ok else "MISSED"

rows = []
rate_wall = b["records"] / b["scan_s"]
rate_cpu = b["records"] / b["scan_cpu_s"]
rows.append(("engine records/s (wall | CPU)", f"{rate_wall/1e6:.2f} M | {rate_cpu/1e6:.2f} M",
             ">= 3.00 M", verdict(max(rate_wall, rate_cpu) >= 3e6)))
rows.append(("bare C floor: pread + signature (wall | CPU)", f"{b['floor_s']:.3f} s | {b['floor_cpu_s']:.3f} s", "", ""))
rows.append(("engine's MFT read (wall | CPU)", f"{b['read_s']:.3f} s | {b['read_cpu_s']:.3f} s", "", ""))
rows.append(("scan engine (wall | CPU)", f"{b['scan_s']:.3f} s | {b['scan_cpu_s']:.3f} s", "", ""))
if b.get("scan1_s", 0) > 0:
    rows.append(("scan engine, walk reading alone (wall | CPU)", f"{b['scan1_s']:.3f} s | {b['scan1_cpu_s']:.3f} s", "", ""))
ratio_wall = b["scan_s"] / b["floor_s"]
ratio_cpu = b["scan_cpu_s"] / b["floor_cpu_s"]
rows.append(("scan engine / floor (wall | CPU)", f"{ratio_wall:.2f}x | {ratio_cpu:.2f}x", "<= 1.5x",
             verdict(min(ratio_wall, ratio_cpu) <= 1.5)))
rows.append(("CLI scan --csv, best of the runs (wall | CPU)", f"{cli_wall:.3f} s | {cli_cpu:.3f} s", "", ""))
rows.append(("CLI scan --csv / floor (wall)", f"{cli_wall / b['floor_s']:.2f}x", "<= 2x",
             verdict(cli_wall / b["floor_s"] <= 2)))
rows.append(("ntfsundelete -s (wall | CPU)", f"{nu_wall:.3f} s | {nu_cpu:.3f} s", "", ""))
rows.append(("ntfsundelete / CLI (wall | CPU)", f"{nu_wall/cli_wall:.1f}x | {nu_cpu/cli_cpu:.1f}x", ">= 8x",
             verdict(nu_wall / cli_wall >= 8)))
rows.append((f"CLI peak RSS, {int(b['deleted'])} deleted", f"{rss_big/1024:.1f} MiB", "", ""))
rows.append((f"CLI peak RSS, {int(f['deleted'])} deleted", f"{rss_few/1024:.1f} MiB", "", ""))
if b.get("cold_scan_s", 0) > 0:
    rows.append(("cold cache: scan / floor (wall)", f"{b['cold_scan_s']:.3f} s / {b['cold_floor_s']:.3f} s = "
                 f"{b['cold_scan_s'] / b['cold_floor_s']:.2f}x", "<= 1.2x",
                 verdict(b["cold_scan_s"] / b["cold_floor_s"] <= 1.2)))
if "map_bytes" in b:
    rows.append(("live-cluster map (intervals, memory)", f"{int(b['map_intervals'])}, {b['map_bytes']/1048576:.2f} MiB",
                 "< 64 MiB", verdict(b["map_bytes"] < 64 * 1048576)))
rows.append(("engine peak RSS big | few", f"{b['rss_kib']/1024:.1f} | {f['rss_kib']/1024:.1f} MiB", "", ""))
grow = (rss_big - rss_few) / max(1, b["deleted"] - f["deleted"]) * 1024
rows.append(("CLI RSS growth per deleted file", f"{grow:.1f} bytes", "", ""))
# --stream reads the MFT twice (states first, then the rows as found): its
# memory must not grow with the deleted files.
rows.append(("CLI scan --csv --stream (wall | CPU)", f"{stream_wall:.3f} s | {stream_cpu:.3f} s", "", ""))
rows.append(("CLI --stream peak RSS big | few", f"{srss_big/1024:.1f} | {srss_few/1024:.1f} MiB", "", ""))
sgrow = (srss_big - srss_few) / max(1, b["deleted"] - f["deleted"]) * 1024
rows.append(("CLI --stream RSS growth per deleted file", f"{sgrow:.1f} bytes", "independent",
             verdict(abs(srss_big - srss_few) < 0.25 * srss_few)))

print()
print(f"scan benchmark: {int(b['records'])} MFT records, {int(b['deleted'])} deleted "
      f"(few: {int(f['deleted'])}); load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
w = max(len(r[0]) for r in rows)
for name, value, target, v in rows:
    print(f"  {name:<{w}}  {value:<22} {target:<12} {v}")
PYEOF
}

# The ten-million-record volume (make_huge_image.sh, from big.img): scan
# time against the floor, and peak memory of salvora-cli.
huge_image() {
    if ! bash "$HERE/make_huge_image.sh" "$BUILD" "$DIR"; then
        echo "run.sh: no huge image; skipping its figures" >&2
        return 1
    fi
    local huge=$DIR/huge.img
    echo "== scan_bench on $huge"
    "$SCAN_BENCH" "$huge" 1 | tee "$OUT/scan_huge.txt"
    hyperfine --warmup 1 --runs 2 --export-json "$OUT/cli_huge.json" "$CLI scan --csv $huge > /dev/null"
    /usr/bin/time -v "$CLI" scan --csv "$huge" 2> "$OUT/time_huge.txt" >/dev/null
    /usr/bin/time -v "$CLI" scan --csv --stream "$huge" 2> "$OUT/time_stream_huge.txt" >/dev/null
    local gui=$BUILD/bench/gui_bench
    if [ -x "$gui" ]; then
        echo "== the window on $huge"
        QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$gui" --image "$huge" 2> "$OUT/time_gui_huge.txt" |
            tee "$OUT/gui_huge.txt"
    fi
    python3 - "$OUT" <<'PYEOF'
import json, os, re, sys
out = sys.argv[1]
line = [l for l in open(os.path.join(out, "scan_huge.txt")) if l.startswith("RESULT ")][-1]
h = {k: float(v) for k, v in (kv.split("=") for kv in line.split()[1:])}
cli = json.load(open(os.path.join(out, "cli_huge.json")))["results"][0]["median"]
def peak(name):
    """Peak RSS (KiB) and wall seconds of one /usr/bin/time -v run."""
    text = open(os.path.join(out, name)).read()
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    clock = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)", text).group(1)
    wall = 0.0
    for part in clock.split(":"):
        wall = wall * 60 + float(part)
    return rss, wall
rss, _ = peak("time_huge.txt")
srss, swall = peak("time_stream_huge.txt")
print(f"huge volume: {int(h['records'])} records, {int(h['deleted'])} deleted; load {os.getloadavg()[0]:.1f}")
print(f"  bare C floor {h['floor_s']:.2f} s; scan engine {h['scan_s']:.2f} s ({h['scan_s'] / h['floor_s']:.2f}x, "
      f"target <= 1.5x); CLI scan --csv {cli:.2f} s ({cli / h['floor_s']:.2f}x, target <= 2x)")
print(f"  peak RSS: scan engine {h['rss_kib'] / 1024:.0f} MiB, CLI {rss / 1024:.0f} MiB")
print(f"  CLI scan --csv --stream: {swall:.2f} s, peak RSS {srss / 1024:.0f} MiB")
if os.path.exists(os.path.join(out, "gui_huge.txt")):
    grss, _ = peak("time_gui_huge.txt")
    print(f"  the window (figures above, gui:): peak RSS {grss / 1024:.0f} MiB")
PYEOF
}

{ scan_images; s=$?; [ "${SALVORA_BENCH_HUGE:-1}" = 0 ] || huge_image || s=1; exit $s; } | tee "$OUT/summary.txt"
status=${PIPESTATUS[0]}

for script in "$HERE"/*_bench.sh; do
    [ -e "$script" ] || continue
    echo "== $(basename "$script")"
    bash "$script" "$BUILD" || status=1
done
exit "$status"
