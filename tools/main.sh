#!/usr/bin/env bash
# The main job: installs what is missing, builds every plug-in bundle and the
# headless host, then shows what the host reads from each bundle and renders a
# short phrase through it into artefakte/<bundle>.wav. Last, tarn512 restores
# a chain with Nimsel and plays a phrase into artefakte/tarn512_nimsel.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros
b=${QIV_BUILD:-build}
# QIV_NUR_KETTE=1 renders only the Nimsel chain from an existing build (tests).
nur_kette=${QIV_NUR_KETTE:-}
aus=${QIV_AUSGABE:-artefakte}
mkdir -p "$aus"
host="$b/tools/qivhost/qivhost"

kette_spielen() {
  local bundle wav chain phrase
  bundle=$(find "$b/src" -path '*tarn512_artefacts/*/VST3/tarn512.vst3' -type d -print -quit)
  if [ -z "$bundle" ]; then echo "tarn512 was not built"; return 1; fi
  bundle=$(cd "$bundle" && pwd)
  wav="$aus/tarn512_nimsel.wav"
  chain="$aus/kette_nimsel.bin"
  phrase="$aus/phrase_nimsel.txt"
  # A saved tarn512 chain holding one Nimsel with its default sound.
  python3 - "$chain" <<'PY'
import struct, sys
le = lambda *v: struct.pack("<" + "i" * len(v), *v)
magie = lambda s: struct.unpack("<i", s.encode())[0]
b = le(magie("PNTH"), 1, 1) + b"nimsel\0" + le(0)
b += le(magie("VTKA"), 0) + le(magie("SKLB"), 1, 0) + le(magie("SSUA"), 1, 0)
open(sys.argv[1], "wb").write(b)
PY
  cat > "$phrase" <<'PHRASE'
# a rising figure over a held fifth, then a chord
0 play
0 on 57 90
0 on 64 80
6000 on 69 100
18000 off 69
18000 on 72 100
30000 off 72
30000 on 76 105
42000 off 76
42000 off 57
42000 off 64
48000 on 60 95
48000 on 64 95
48000 on 67 95
84000 off 60
84000 off 64
84000 off 67
PHRASE
  echo
  echo "=== tarn512 with Nimsel"
  "$host" "$bundle" --load-state "$chain" --raw-state --script "$phrase" --rate 48000 --block 512 \
    --blocks 240 --wav "$wav"
  python3 - "$wav" <<'PY'
import math, struct, sys
d = open(sys.argv[1], "rb").read()
pos, fmt, daten = 12, None, None
while pos + 8 <= len(d):
    cid, n = d[pos:pos + 4], struct.unpack("<I", d[pos + 4:pos + 8])[0]
    if cid == b"fmt ": fmt = struct.unpack("<HHIIHH", d[pos + 8:pos + 24])
    if cid == b"data": daten = d[pos + 8:pos + 8 + n]
    pos += 8 + n + (n & 1)
if fmt is None or daten is None: sys.exit("no audio in " + sys.argv[1])
if fmt[0] == 3 and fmt[5] == 32: werte = struct.unpack("<%df" % (len(daten) // 4), daten)
elif fmt[0] == 1 and fmt[5] == 16: werte = [v / 32768 for v in struct.unpack("<%dh" % (len(daten) // 2), daten)]
elif fmt[0] == 1 and fmt[5] == 24: werte = [int.from_bytes(daten[i:i + 3], "little", signed=True) / 8388608 for i in range(0, len(daten) - 2, 3)]
else: sys.exit("unexpected WAV format %r" % (fmt,))
spitze = max((abs(v) for v in werte), default=0.0)
if not all(math.isfinite(v) for v in werte): sys.exit("the render holds non-finite samples")
db = 20 * math.log10(spitze) if spitze > 0 else float("-inf")
print("wrote %s: %.2f s, peak %.2f dBFS" % (sys.argv[1], len(werte) / fmt[1] / fmt[2], db))
if spitze == 0: sys.exit("the render is silent")
if spitze > 1.0: sys.exit("the render goes above 0 dBFS")
PY
}

if [ "$nur_kette" = 1 ]; then
  kette_spielen
  exit
fi

# QIV_OHNE_SETUP=1 skips the package check on a machine that is already set up.
[ "${QIV_OHNE_SETUP:-}" = 1 ] || bash tools/setup.sh
cmake -S . -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$b" -j"$(nproc)"

phrase="$aus/phrase.txt"
cat > "$phrase" <<'PHRASE'
# sample command ...
0 play
0 on 60 100
12000 on 64 90
24000 off 60
24000 off 64
30000 on 67 110
46000 off 67
PHRASE

host="$b/tools/qivhost/qivhost"
found=0
while IFS= read -r -d '' bundle; do
  found=1
  name=$(basename "$bundle" .vst3)
  echo
  echo "=== $name"
  "$host" "$bundle" --list --script "$phrase" --input sine --blocks 96 --block 512 \
    --print-midi --wav "$aus/$name.wav" || echo "(qivhost failed for $name)"
done < <(find "$b" -path "$b/tests" -prune -o -path '*_artefacts/*/VST3/*.vst3' -type d -prune -print0 | sort -z)
[ "$found" = 1 ] || echo "no bundles were built"
kette_spielen
