#!/usr/bin/env bash
# Two racks side by side after the Maestrel, at 44100 Hz where each device's rate
# converter adds latency and the two racks report different latencies: the onset
# of the first chord lines up in both racks' delay-compensated outputs within 1 ms,
# and the MIDI device's note on the first beat leaves with the Maestrel's chord.
set -euo pipefail
host=$1
tarn512=$2
maestrel=$3
wurzel=$4
tmp=$(mktemp -d)
export QIVVST_BUS_NAME="/qivtest_racks_$$"
trap 'rm -rf "$tmp"; rm -f "/dev/shm${QIVVST_BUS_NAME}"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

python3 - "$tmp" "$wurzel/tools/hauptlauf" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[2])
import hauptlauf
from kette import KETTE
d = {e[0]: e for e in KETTE}
hauptlauf.vorbereiten(os.path.join(sys.argv[1], 'lied'), '12-bar blues (C)', 1, 120.0, 440.0)
open(os.path.join(sys.argv[1], 'a.bin'), 'wb').write(hauptlauf.kette_zustand([d['nimsel']]))
open(os.path.join(sys.argv[1], 'b.bin'), 'wb').write(hauptlauf.kette_zustand([d['mabrik'], d['nimsel'], d['ruckvel']]))
PY
"$host" "$maestrel" --load-state "$tmp/lied/maestrel.bin" --raw-state \
  --then "$tarn512" --load-state "$tmp/a.bin" --raw-state --stem "$tmp/a.wav" \
  --with "$tarn512" --load-state "$tmp/b.bin" --raw-state --stem "$tmp/b.wav" \
  --script "$tmp/lied/script.txt" --rate 44100 --blocks 120 --offline --midi-log "$tmp/midi.txt" --wav "$tmp/song.wav" \
  > "$tmp/lauf.txt" || fail "host: $(cat "$tmp/lauf.txt")"
python3 - "$tmp" "$wurzel/tools/hauptlauf" <<'PY'
import os, re, sys
sys.path.insert(0, sys.argv[2])
from hauptlauf import lies_wav
tmp = sys.argv[1]
latenz = [int(x) for x in re.findall(r'^tarn512: .*latency (\d+)$', open(os.path.join(tmp, 'lauf.txt')).read(), re.M)]
assert len(latenz) == 2 and latenz[0] != latenz[1], 'the racks should report different latencies: %s' % latenz

def einsatz(name):
    k, rate, w = lies_wav(os.path.join(tmp, name))
    return next(i for i, v in enumerate(w) if abs(v) > 1e-3) // k, rate

(a, rate), (b, _) = einsatz('a.wav'), einsatz('b.wav')
assert abs(a - b) <= rate / 1000, 'first chord at sample %d in one rack, %d in the other (latencies %s)' % (a, b, latenz)
assert a >= max(latenz) - 1, 'the onset at %d comes before the racks\' latency %d' % (a, max(latenz))

an = [tuple(int(x) for x in z.split()) for z in open(os.path.join(tmp, 'midi.txt')) if z.strip()]
an = [z for z in an if (z[2] & 0xF0) == 0x90 and z[4] > 0]
akkord = {z[3] for z in an if z[0] == 0 and z[1] == 0}
assert akkord, 'the Maestrel sent no chord at the start'
eigene = [z for z in an if z[0] == 2 and z[3] not in akkord and z[1] < rate // 10]
assert eigene, 'the MIDI device sent no note of its own on the first beat'
assert all(z[1] <= rate / 1000 for z in eigene), 'the MIDI device\'s first notes left at %s' % [z[1] for z in eigene]
PY
echo "ok"
