#!/usr/bin/env bash
# Two runs of the main job's song give the same MIDI and the same audio. The
# devices the chain names as not steady yet are left out (their clocks reach
# the other racks through the clock messages of one host process), and the
# report of the whole chain names them.
set -euo pipefail
build=$1
wurzel=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
ohne=$(cd "$wurzel/tools/hauptlauf" && python3 -c "from kette import KETTE, optionen; print(','.join(e[0] for e in KETTE if optionen(e).get('unstet')))")
for i in 1 2; do
  (cd "$wurzel" && QIV_OHNE="$ohne" QIV_NUR_LIED=1 QIV_TAKTE=1 QIV_BUILD="$build" QIV_AUSGABE="$tmp/lauf$i" bash tools/main.sh) \
    > "$tmp/bericht$i.txt" || { cat "$tmp/bericht$i.txt"; fail "run $i"; }
done
[ "$(grep -c '' "$tmp/lauf1/lied/midi.txt")" -gt 50 ] || fail "too little MIDI to compare"
# Every rack's MIDI and stem and the whole song must be the same, byte for byte.
python3 - "$tmp" <<'PY' || fail "runs differ"
import filecmp, json, os, sys
a, b = (os.path.join(sys.argv[1], 'lauf%d' % i) for i in (1, 2))
n = len(json.load(open(os.path.join(a, 'lied', 'plan.json')))['racks'])
midi = [open(os.path.join(x, 'lied', 'midi.txt')).read().splitlines() for x in (a, b)]
stufe = lambda zeilen, s: [z for z in zeilen if z.split()[0] == str(s)]
import difflib
for r in range(n + 1):
    x, y = stufe(midi[0], r), stufe(midi[1], r)
    if x != y:
        # The lines that differ say which device and which moment: a rare difference cannot be rerun to be seen.
        sys.stdout.writelines(l + '\n' for l in list(difflib.unified_diff(x, y, 'run 1', 'run 2', lineterm=''))[:40])
    assert x == y, "the MIDI of %s differs" % ('the Maestrel' if r == 0 else 'tarn512 %d' % r)
anders = [r for r in range(1, n + 1) if not filecmp.cmp(
    os.path.join(a, 'lied', 'stamm%d.wav' % r), os.path.join(b, 'lied', 'stamm%d.wav' % r), shallow=False)]
assert not anders, 'the stems of tarn512 %s differ' % anders
assert filecmp.cmp(os.path.join(a, 'song.wav'), os.path.join(b, 'song.wav'), shallow=False), 'song.wav differs'
PY
grep -q "^devices heard: " "$tmp/bericht1.txt" || fail "no devices heard line"
# Both runs hear the same devices, and no rack changed by itself between its measuring renders.
! grep -q 'changes from run to run)' "$tmp/bericht1.txt" "$tmp/bericht2.txt" || fail "a rack changed from run to run"
[ "$(grep -A60 '^devices heard: ' "$tmp/bericht1.txt" | grep -v '^wrote\|^render time')" = \
  "$(grep -A60 '^devices heard: ' "$tmp/bericht2.txt" | grep -v '^wrote\|^render time')" ] || {
  diff "$tmp/bericht1.txt" "$tmp/bericht2.txt" || true; fail "the devices heard differ"; }
# The whole chain's report names the devices left out here.
if [ -n "$ohne" ]; then
  (cd "$wurzel" && python3 tools/hauptlauf/hauptlauf.py vorbereiten "$tmp/voll" --bars 1 > /dev/null)
  for i in ${ohne//,/ }; do
    python3 -c "import json,sys; sys.exit(0 if any(e[0]=='$i' and e[3] for r in json.load(open('$tmp/voll/plan.json'))['racks'] for e in r) else 1)" \
      || fail "$i is left out but not named"
  done
fi
echo "ok"
