#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Real files that hold another whole file at a 4 KiB boundary, made by the
# tools that make them (ffmpeg, MinGW, gsf): to a deep scan, the file inside
# lies at a cluster start of the outer one, as a file written over the outer
# one's tail after it was deleted would. carve_embedded.tar.gz:
#  - cover.m4a: AAC with JPEG cover art (in the metadata);
#  - cover.mkv: Vorbis with a JPEG attachment;
#  - mjpeg.avi: Motion JPEG, one frame at the boundary;
#  - mp3.wav: a WAV holding MPEG audio, one frame at the boundary;
#  - picture.exe: a PE with a PNG in a section of its own (4 KiB file
#    alignment), its checksum written by the linker;
#  - attach.msg: a compound file whose attachment stream is a JPEG.
# The boundary is reached by padding a title (or a stream before it) by as
# many bytes as it takes. Needs no root: bash tests/data/carve/make_embedded_samples.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in ffmpeg convert python3 gsf xxd x86_64-w64-mingw32-gcc; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
W=$(mktemp -d /tmp/salvora-embedded.XXXXXX)
trap 'rm -rf "$W"' EXIT
S=$W/samples
mkdir -p "$S"
cd "$W"
export SOURCE_DATE_EPOCH=0

convert -seed 7 -size 160x120 plasma:fractal -strip -quality 85 photo.jpg
convert -seed 7 -size 40x30 plasma:fractal -strip small.png
python3 - <<'PY'
import math, struct, wave
with wave.open('tone.wav', 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(i * 2 * math.pi * 440 / 22050))) for i in range(22050)))
PY

python3 - "$S" <<'PY'
import re, struct, subprocess, sys
out = sys.argv[1]
jpg = open('photo.jpg', 'rb').read()
BX = ['-fflags', '+bitexact', '-map_metadata', '-1']

def ffmpeg(args, path, pad):
    subprocess.run(['ffmpeg', '-y', '-v', 'error'] + args + BX + ['-metadata', 'title=' + 't' * pad, path], check=True)
    return open(path, 'rb').read()

def align(make, where):
    """Pads until where(bytes) is a multiple of 4096."""
    pad = 1
    for _ in range(8):
        data = make(pad)
        off = where(data)
        if off > 0 and off % 4096 == 0:
            return data
        pad += (4096 - off % 4096) % 4096 or 4096
    sys.exit('no padding puts the inner file at a 4 KiB boundary')

align(lambda n: ffmpeg(['-i', 'tone.wav', '-i', 'photo.jpg', '-map', '0', '-map', '1', '-t', '1', '-c:a', 'aac',
                        '-c:v', 'copy', '-disposition:v', 'attached_pic'], f'{out}/cover.m4a', n),
      lambda d: d.find(jpg))
align(lambda n: ffmpeg(['-i', 'tone.wav', '-t', '1', '-c:a', 'libvorbis', '-attach', 'photo.jpg',
                        '-metadata:s:t', 'mimetype=image/jpeg'], f'{out}/cover.mkv', n),
      lambda d: d.find(jpg))

def frames(d):
    return [m.start() + 8 for m in re.finditer(b'00dc', d) if d[m.start() + 8:m.start() + 10] == b'\xff\xd8']
avi = lambda n: ffmpeg(['-f', 'lavfi', '-i', 'testsrc=size=96x64:rate=10', '-t', '1', '-c:v', 'mjpeg',
                        '-flags:v', '+bitexact'], f'{out}/mjpeg.avi', n)
avi_pad = 1 + (4096 - frames(avi(1))[3] % 4096) % 4096
assert any(f % 4096 == 0 for f in frames(avi(avi_pad)))

def mp3_frames(d):
    q, starts = d.find(b'data') + 8, []
    while q + 4 <= len(d):
        h = struct.unpack('>I', d[q:q + 4])[0]
        if h >> 21 != 0x7FF:
            break
        ver, br, sr, pad = (h >> 19) & 3, (h >> 12) & 15, (h >> 10) & 3, (h >> 9) & 1
        rate = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}[ver][sr]
        kbps = ([0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320] if ver == 3 else
                [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160])[br]
        starts.append(q)
        q += (144 if ver == 3 else 72) * kbps * 1000 // rate + pad
    return starts
wav = lambda n: ffmpeg(['-i', 'tone.wav', '-t', '1', '-c:a', 'libmp3lame', '-b:a', '64k', '-f', 'wav'], f'{out}/mp3.wav', n)
# The data chunk begins at an even offset: a frame an even distance short of the boundary.
starts = mp3_frames(wav(1))
delta = next(d for d in ((4096 - s % 4096) % 4096 for s in starts[5:]) if d % 2 == 0)
assert any(s % 4096 == 0 for s in mp3_frames(wav(1 + delta)))

# gsf writes the streams in the order given, each from a sector start.
for n in range(512, 16384, 512):
    open('__substg1.0_0037001F', 'wb').write(b's\0' * (n // 2))
    open('__substg1.0_37010102', 'wb').write(jpg)
    subprocess.run(['gsf', 'createole', f'{out}/attach.msg', '__substg1.0_0037001F', '__substg1.0_37010102'],
                   check=True, capture_output=True)
    d = open(f'{out}/attach.msg', 'rb').read()
    if n >= 4096 and d.find(jpg) % 4096 == 0:
        break
else:
    sys.exit('no stream length puts the attachment at a 4 KiB boundary')
PY

xxd -i -n picture small.png | sed 's/^unsigned char picture\[\]/__attribute__((section(".pic"), used)) const unsigned char picture[]/' >pic.h
printf '#include <stdio.h>\n#include "pic.h"\nint main(void) { printf("%%u %%d\\n", picture_len, picture[0]); return 0; }\n' >picture.c
x86_64-w64-mingw32-gcc -s -O2 -Wl,--file-alignment=4096 -o "$S/picture.exe" picture.c
python3 -c "import sys; d = open(sys.argv[1], 'rb').read(); assert d.find(open('small.png', 'rb').read()) % 4096 == 0" "$S/picture.exe"

tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -C "$S" -cf - . | gzip -9 -n >"$HERE/carve_embedded.tar.gz"
ls -l "$S"
