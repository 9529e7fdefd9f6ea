#!/usr/bin/env bash
# Script MIDI devices following the Maestrel, rendered offline: the MIDI is the
# same whether the blocks come as fast as the machine allows or at the audio
# clock's pace, since an offline follower reads the bus and repeats the section
# on the audio clock, not on wall-clock timers.
set -euo pipefail
host=$1
tarn512=$2
maestrel=$3
wurzel=$4
tmp=$(mktemp -d)
export QIVVST_BUS_NAME="/qivtest_folgen_$$"
trap 'rm -rf "$tmp"; rm -f "/dev/shm${QIVVST_BUS_NAME}"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

read -r bloecke _ < <(python3 - "$tmp" "$wurzel/tools/hauptlauf" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[2])
import hauptlauf
from kette import KETTE
d = {e[0]: e for e in KETTE}
hauptlauf.vorbereiten(os.path.join(sys.argv[1], 'lied'), '12-bar blues (C)', 2, 120.0, 440.0)
open(os.path.join(sys.argv[1], 'k.bin'), 'wb').write(
    hauptlauf.kette_zustand([d[i] for i in ('zibble', 'gradel', 'quasten', 'ovelt', 'brontal')]))
PY
)
# (the preparation prints the blocks to play and the racks of the whole chain)
for art in schnell getaktet; do
  "$host" "$maestrel" --load-state "$tmp/lied/maestrel.bin" --raw-state --then "$tarn512" --load-state "$tmp/k.bin" --raw-state \
    --script "$tmp/lied/script.txt" --blocks "$bloecke" --offline $([ $art = getaktet ] && echo --paced) \
    --midi-log "$tmp/$art.txt" > "$tmp/lauf_$art.txt" || fail "$art: $(cat "$tmp/lauf_$art.txt")"
done
n=$(awk '$1 == 1 && $3 >= 144 && $3 < 160 && $5 > 0' "$tmp/schnell.txt" | wc -l)
[ "$n" -ge 20 ] || fail "only $n note-ons from the devices"
cmp -s "$tmp/schnell.txt" "$tmp/getaktet.txt" || fail "the paced offline render differs: $(diff "$tmp/schnell.txt" "$tmp/getaktet.txt" | head -4)"
echo "ok"
