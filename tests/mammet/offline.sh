#!/usr/bin/env bash
# Mammet in tarn512 rendered offline by the headless host: its render worker is
# waited for, so the note struck on the first sample sounds within the first
# block and three bounces are the same to the byte; live and unpaced the worker
# has not finished when the blocks are done.
set -euo pipefail
host=$1
tarn512=$2
wurzel=$3
tmp=$(mktemp -d)
export QIVVST_BUS_NAME="/qivtest_mammet_$$"
trap 'rm -rf "$tmp"; rm -f "/dev/shm${QIVVST_BUS_NAME}"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

python3 - "$tmp/kette.bin" "$wurzel/tools/hauptlauf" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from hauptlauf import kette_zustand
from kette import KETTE
open(sys.argv[1], 'wb').write(kette_zustand([e for e in KETTE if e[0] == 'mammet']))
PY
printf '0 tempo 120\n0 play\n0 on 60 100\n24000 on 64 100\n96000 off 60\n96000 off 64\n120000 on 67 100\n' > "$tmp/s.txt"
for i in 1 2 3; do
  "$host" "$tarn512" --load-state "$tmp/kette.bin" --raw-state --script "$tmp/s.txt" --blocks 250 --offline \
    --wav "$tmp/o$i.wav" > "$tmp/lauf$i.txt" || fail "run $i: $(cat "$tmp/lauf$i.txt")"
done
cmp -s "$tmp/o1.wav" "$tmp/o2.wav" || fail "offline runs 1 and 2 differ"
cmp -s "$tmp/o1.wav" "$tmp/o3.wav" || fail "offline runs 1 and 3 differ"
"$host" "$tarn512" --load-state "$tmp/kette.bin" --raw-state --script "$tmp/s.txt" --blocks 250 \
  --wav "$tmp/live.wav" > /dev/null 2>&1 || fail "live run"
python3 - "$tmp" "$wurzel/tools/hauptlauf" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[2])
from hauptlauf import lies_wav
k, rate, w = lies_wav(os.path.join(sys.argv[1], 'o1.wav'))
einsatz = next((i for i, v in enumerate(w) if abs(v) > 1e-3), None)
assert einsatz is not None and einsatz // k < 512, 'the first note sounds at frame %s, not in the first block' % einsatz
spitze = max(abs(v) for v in w)
assert 0.05 < spitze < 1.0, 'peak %g' % spitze
# The same notes live and unpaced end long before the worker's first render.
_, _, roh = lies_wav(os.path.join(sys.argv[1], 'live.wav'))
assert max(abs(v) for v in roh) < spitze / 10, 'the live unpaced run sounded as much: the test shows nothing'
PY
echo "ok"
