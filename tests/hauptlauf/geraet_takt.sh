#!/usr/bin/env bash
# One device of the chain alone in tarn512, the same short MIDI file rendered
# offline as fast as it goes and live at the audio clock's pace: the audio and
# the MIDI out are the same to the byte. Nothing the device plays may hang on
# wall time while no Maestrel writes the bus.
set -euo pipefail
host=$1
tarn512=$2
wurzel=$3
geraet=$4
tmp=$(mktemp -d)
export QIVVST_BUS_NAME="/qivtest_takt_${geraet}_$$"
trap 'rm -rf "$tmp"; rm -f "/dev/shm${QIVVST_BUS_NAME}"' EXIT
fail() { echo "FAIL $geraet: $*"; exit 1; }

python3 - "$tmp" "$wurzel/tools/hauptlauf" "$geraet" <<'PY'
import os, struct, sys
sys.path.insert(0, sys.argv[2])
from hauptlauf import kette_zustand
from kette import KETTE
ordner, geraet = sys.argv[1], sys.argv[3]
open(os.path.join(ordner, 'kette.bin'), 'wb').write(kette_zustand([e for e in KETTE if e[0] == geraet]))
# 480 ticks a quarter at 120 bpm: a chord, a moving voice, a release and a late note.
noten = [(0, 0x90, 48, 100), (0, 0x90, 55, 90), (0, 0x90, 64, 80), (480, 0x90, 67, 100), (960, 0x80, 67, 0),
         (1200, 0x90, 71, 70), (1680, 0x80, 48, 0), (1680, 0x80, 55, 0), (1920, 0x80, 64, 0), (2160, 0x80, 71, 0),
         (2400, 0x90, 60, 110), (3600, 0x80, 60, 0)]
def laenge(n):
    b = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        b.insert(0, 0x80 | (n & 0x7F))
    return bytes(b)
spur, zuletzt = b'\0\xff\x51\x03\x07\xa1\x20', 0
for t, s, a, b in noten:
    spur += laenge(t - zuletzt) + bytes([s, a, b])
    zuletzt = t
spur += b'\0\xff\x2f\0'
open(os.path.join(ordner, 'kurz.mid'), 'wb').write(
    b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(spur)) + spur)
PY

# 282 blocks of 512 at 48 kHz: three seconds, the last note's release included.
for art in offline paced; do
  "$host" "$tarn512" --load-state "$tmp/kette.bin" --raw-state --midi "$tmp/kurz.mid" --tempo 120 --play \
    --blocks 282 --$art --wav "$tmp/$art.wav" --midi-log "$tmp/$art.txt" > "$tmp/lauf_$art.txt" 2>&1 \
    || fail "$art: $(cat "$tmp/lauf_$art.txt")"
done
grep -q ", live, paced, " "$tmp/lauf_paced.txt" || fail "not paced: $(cat "$tmp/lauf_paced.txt")"
python3 - "$tmp" "$wurzel/tools/hauptlauf" <<'PY' || fail "the offline render is silent: the comparison shows nothing"
import os, sys
sys.path.insert(0, sys.argv[2])
from hauptlauf import lies_wav
_, _, w = lies_wav(os.path.join(sys.argv[1], 'offline.wav'))
# An instrument sounds; a MIDI device plays notes of its own (beside the file's when it passes them on).
datei = {(144, 48, 100), (144, 55, 90), (144, 64, 80), (144, 67, 100), (144, 71, 70), (144, 60, 110)}
zeilen = [[int(x) for x in z.split()] for z in open(os.path.join(sys.argv[1], 'offline.txt')) if len(z.split()) == 5]
eigene = sum(1 for _, _, s, n, v in zeilen if 144 <= s < 160 and v > 0 and (s, n, v) not in datei)
assert max(abs(v) for v in w) > 1e-3 or eigene >= 4, (max(abs(v) for v in w), eigene)
PY
cmp -s "$tmp/offline.wav" "$tmp/paced.wav" || fail "the paced audio differs from the offline audio"
cmp -s "$tmp/offline.txt" "$tmp/paced.txt" \
  || fail "the paced MIDI differs: $(diff "$tmp/offline.txt" "$tmp/paced.txt" | head -4)"
echo "ok"
