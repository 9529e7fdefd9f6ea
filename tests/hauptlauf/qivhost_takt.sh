#!/usr/bin/env bash
# The host's two clocks through a sequencer device in tarn512: --offline renders
# are the same on every run (the device's worker keeps step with the blocks),
# --paced hands 4 s of audio over in 4 s of wall time.
set -euo pipefail
host=$1
tarn512=$2
wurzel=$3
tmp=$(mktemp -d)
export QIVVST_BUS_NAME="/qivtest_takt_$$"
trap 'rm -rf "$tmp"; rm -f "/dev/shm${QIVVST_BUS_NAME}"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

python3 - "$tmp/kette.bin" "$wurzel/tools/hauptlauf" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from hauptlauf import kette_zustand
open(sys.argv[1], 'wb').write(kette_zustand([('mabrik', '')]))
PY
printf '0 tempo 120\n0 play\n' > "$tmp/s.txt"
"$host" --help | grep -q "^  --offline " || fail "--offline not in --help"
"$host" --help | grep -q "^  --paced " || fail "--paced not in --help"

# 8 s of Mabrik's tone row, three times offline: the same MIDI every time.
for i in 1 2 3; do
  "$host" "$tarn512" --load-state "$tmp/kette.bin" --raw-state --script "$tmp/s.txt" --blocks 750 \
    --offline --midi-log "$tmp/midi$i.txt" > "$tmp/lauf$i.txt" 2> "$tmp/fehler$i.txt" || fail "run $i: $(cat "$tmp/fehler$i.txt")"
  grep -q ", offline, unpaced$" "$tmp/lauf$i.txt" || fail "mode line: $(cat "$tmp/lauf$i.txt")"
  [ ! -s "$tmp/fehler$i.txt" ] || fail "an offline run warned: $(cat "$tmp/fehler$i.txt")"
done
n=$(awk '$3 >= 144 && $3 < 160 && $5 > 0' "$tmp/midi1.txt" | wc -l)
[ "$n" -ge 8 ] || fail "only $n note-ons in 8 s offline"
cmp -s "$tmp/midi1.txt" "$tmp/midi2.txt" || fail "offline runs 1 and 2 differ"
cmp -s "$tmp/midi1.txt" "$tmp/midi3.txt" || fail "offline runs 1 and 3 differ"

# Live and unpaced, the result line and a warning say so.
"$host" "$tarn512" --load-state "$tmp/kette.bin" --raw-state --script "$tmp/s.txt" --blocks 20 \
  > "$tmp/roh.txt" 2> "$tmp/roh_fehler.txt"
grep -q ", live, unpaced$" "$tmp/roh.txt" || fail "unpaced mode line: $(cat "$tmp/roh.txt")"
grep -q "may differ between runs" "$tmp/roh_fehler.txt" || fail "no warning for an unpaced live run"

# Paced: 375 blocks of 512 at 48 kHz are 4 s of audio, handed over in 4 s.
start=$(date +%s.%N)
"$host" "$tarn512" --load-state "$tmp/kette.bin" --raw-state --script "$tmp/s.txt" --blocks 375 --paced \
  --midi-log "$tmp/live.txt" > "$tmp/takt.txt"
ende=$(date +%s.%N)
grep -q ", live, paced, " "$tmp/takt.txt" || fail "paced mode line: $(cat "$tmp/takt.txt")"
python3 - "$start" "$ende" "$(sed -n 's/.*paced, \([0-9.]*\) s of wall time.*/\1/p' "$tmp/takt.txt")" <<'PY' || fail "paced timing"
import sys
start, ende, wand = (float(x) for x in sys.argv[1:])
# The host's own clock of the run, and the whole process (start-up and loading included) around it.
assert abs(wand - 4.0) <= 0.2, 'the paced run took %.3f s, not 4 s' % wand
assert ende - start >= 4.0, 'the process ended after %.3f s' % (ende - start)
PY
n=$(awk '$3 >= 144 && $3 < 160 && $5 > 0' "$tmp/live.txt" | wc -l)
[ "$n" -ge 3 ] || fail "only $n note-ons in 4 s paced"

# --no-midi-in: a key held from the start silences Kobrast, which falls silent while it
# hears playing; kept from it, the key is not in the output and Kobrast plays its line.
grep -q "^  --no-midi-in " < <("$host" --help) || fail "--no-midi-in not in --help"
python3 - "$tmp/kobrast.bin" "$wurzel/tools/hauptlauf" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from hauptlauf import kette_zustand
open(sys.argv[1], 'wb').write(kette_zustand([('kobrast', ''), ('nimsel', '')]))
PY
printf '0 tempo 120\n0 play\n0 on 61 100\n' > "$tmp/taste.txt"
for art in mit ohne; do
  "$host" "$tarn512" --load-state "$tmp/kobrast.bin" --raw-state $([ $art = ohne ] && echo --no-midi-in) \
    --script "$tmp/taste.txt" --blocks 375 --offline --midi-log "$tmp/k_$art.txt" > /dev/null || fail "kobrast $art"
done
taste() { awk '$3 >= 144 && $3 < 160 && $5 > 0 && $4 == 61' "$1" | wc -l; }
eigene() { awk '$3 >= 144 && $3 < 160 && $5 > 0 && $4 != 61' "$1" | wc -l; }
[ "$(taste "$tmp/k_mit.txt")" -ge 1 ] && [ "$(eigene "$tmp/k_mit.txt")" -le 1 ] \
  || fail "Kobrast with the key held: $(taste "$tmp/k_mit.txt") keys, $(eigene "$tmp/k_mit.txt") own notes"
[ "$(taste "$tmp/k_ohne.txt")" = 0 ] && [ "$(eigene "$tmp/k_ohne.txt")" -ge 8 ] \
  || fail "Kobrast without MIDI in: $(taste "$tmp/k_ohne.txt") keys, $(eigene "$tmp/k_ohne.txt") own notes"
echo "ok"
