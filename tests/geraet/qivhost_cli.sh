#!/usr/bin/env bash
# The command-line host end to end: list, play a script, save, restore, WAV.
set -euo pipefail
host=$1
bundle=$2
tmp=$(mktemp -d)
# The test bundle follows the shared bus: a private one, removed afterwards.
export QIVVST_BUS_NAME="/qivtest_cli_$$"
trap 'rm -rf "$tmp"; rm -f "/dev/shm${QIVVST_BUS_NAME}"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$host" "$bundle" --list > "$tmp/liste.txt"
grep -q "^Qiv Testfolger: instrument, in 0 / out 2, MIDI in/-, 10 parameters, 4 programs, latency 0$" "$tmp/liste.txt" || fail "name"
grep -qP "^  0\tTune\t\[40.00 .. 110.0\] Hz\tdefault 70.00" "$tmp/liste.txt" || fail "Tune row"
grep -qP "^  7\tMaestrel Channel\t\[A .. D\]" "$tmp/liste.txt" || fail "bus row"
grep -q "^programs: 4 (Bright, Short, Overfull, Gap)$" "$tmp/liste.txt" || fail "programs"

printf '0 play\n100 on 69 100 # a comment\n4000 off 69\n' > "$tmp/s.txt"
"$host" "$bundle" --script "$tmp/s.txt" --blocks 10 --set 1=0.5 --set 6=1 --wav "$tmp/a.wav" \
  --save-state "$tmp/z.bin" --raw-state > "$tmp/lauf.txt"
grep -q "processed 10 blocks of 512 at 48000 Hz, peak 0.5" "$tmp/lauf.txt" || fail "render: $(cat "$tmp/lauf.txt")"
[ "$(head -c 4 "$tmp/z.bin")" = "VVIQ" ] || fail "raw state magic"
[ "$(head -c 4 "$tmp/a.wav")" = "RIFF" ] || fail "WAV"

# Restored into a fresh instance and saved again, the device's own state is the same.
"$host" "$bundle" --load-state "$tmp/z.bin" --raw-state --list --save-state "$tmp/z2.bin" --raw-state > "$tmp/zurueck.txt"
grep -qP "^  6\tRoot\t.*now B" "$tmp/zurueck.txt" || fail "root after restore"
cmp -s <(head -c 60 "$tmp/z.bin") <(head -c 60 "$tmp/z2.bin") || fail "state head differs"

# Bad input is refused with a reason, never a crash.
printf '0 on 200 100\n' > "$tmp/bad.txt"
if "$host" "$bundle" --script "$tmp/bad.txt" --blocks 1 2> "$tmp/err.txt"; then fail "bad script accepted"; fi
grep -q "line 1" "$tmp/err.txt" || fail "bad script reason"
head -c 300 /dev/urandom > "$tmp/rauschen.bin"
"$host" "$bundle" --load-state "$tmp/rauschen.bin" --raw-state --list > /dev/null || fail "random state"
if "$host" "$tmp/gibtsnicht.vst3" 2> /dev/null; then fail "missing bundle accepted"; fi
echo "ok"
