#!/usr/bin/env bash
# The main job: installs what is missing, builds every plug-in bundle and the
# headless host, tells in one line per bundle what the host reads from it, then
# plays a song through the suite offline: tarn maestrel plays one of its song
# templates with the transport running, its chord MIDI goes into tarn512 (the
# racks of tools/hauptlauf/kette.py, side by side) on the same audio clock, and
# the devices follow the channel the Maestrel publishes on a private bus. Writes
# artefakte/song.wav and prints a short report, with the devices heard in it.
#
# Settings (environment):
#   QIV_SONG="12-bar blues (C)"  song template to play     QIV_TEMPO=120  QIV_A4=440
#   QIV_TAKTE=0        bars to play (0: the whole song)
#   QIV_NUR_LIED=1     only play the song from an existing build (CI smoke step)
#   QIV_OHNE_SETUP=1   skip the package check           QIV_BUILD=build  QIV_AUSGABE=artefakte
#   QIV_OHNE=id,id     leave these devices of the chain out
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
b=${QIV_BUILD:-build}
aus=${QIV_AUSGABE:-artefakte}
nur_lied=${QIV_NUR_LIED:-${QIV_NUR_KETTE:-}}
mkdir -p "$aus"
host="$b/tools/qivhost/qivhost"

bundle_von() {
  local d
  d=$(find "$b/src" -path "*_artefacts/*/VST3/$1.vst3" -type d -print -quit)
  [ -n "$d" ] || { echo "the bundle \"$1\" was not built in $b" >&2; return 1; }
  (cd "$d" && pwd)
}

lied_spielen() {
  local maestrel tarn512 blocks racks solo lauf i
  maestrel=$(bundle_von "tarn maestrel")
  tarn512=$(bundle_von tarn512)
  lauf="$aus/lied"
  rm -rf "$lauf"
  read -r blocks racks solo < <(python3 tools/hauptlauf/hauptlauf.py vorbereiten "$lauf" \
    --song "${QIV_SONG:-12-bar blues (C)}" --bars "${QIV_TAKTE:-0}" --tempo "${QIV_TEMPO:-120}" --a4 "${QIV_A4:-440}")
  [ -n "$racks" ] || { echo "the song could not be prepared"; return 1; }
  # The first tarn512 follows the Maestrel; a longer chain goes on in tarn512s beside it.
  # Each of n side by side plays at 1/n, so the mix has one chain's headroom.
  local ketten=() pegel
  pegel=$(python3 -c "import math; print('%.3f' % (-20 * math.log10($racks)))")
  for ((i = 1; i <= racks; i++)); do
    ketten+=("$([ "$i" = 1 ] && echo --then || echo --with)" "$tarn512" --load-state "$lauf/kette$i.bin" --raw-state
             --save-state "$lauf/kette${i}_danach.bin" --gain "$pegel" --stem "$lauf/stamm$i.wav")
    # A rack with a device that must not hear the chords plays on the transport alone.
    if [[ ",$solo," == *",$i,"* ]]; then ketten+=(--no-midi-in); fi
  done
  # A bus of this run's own, so that nothing else on the machine hears or disturbs it.
  export QIVVST_BUS_NAME="/tarn_main_$$"
  trap 'rm -f "/dev/shm/tarn_main_$$"' EXIT
  echo
  echo "=== the song: tarn maestrel -> tarn512$([ "$racks" -gt 1 ] && echo " (x$racks, side by side)")"
  if ! "$host" "$maestrel" --load-state "$lauf/maestrel.bin" --raw-state \
      "${ketten[@]}" \
      --script "$lauf/script.txt" --rate 48000 --block 512 --blocks "$blocks" --offline \
      --midi-log "$lauf/midi.txt" --wav "$aus/song.wav" \
      --run-after "$(cd "$b/tools/busleser" && pwd)/busleser A" > "$lauf/host.txt" 2>&1; then
    cat "$lauf/host.txt"
    echo "the headless host failed"
    return 1
  fi
  # What each device adds, measured on the first bars: each rack alone, whole and with each
  # device switched off.
  python3 tools/hauptlauf/hauptlauf.py messen "$lauf" "$(cd "$(dirname "$host")" && pwd)/qivhost" "$maestrel" "$tarn512" || return 1
  python3 tools/hauptlauf/hauptlauf.py bericht "$lauf" "$aus/song.wav"
}

if [ "$nur_lied" = 1 ]; then
  lied_spielen
  exit
fi

# QIV_OHNE_SETUP=1 skips the package check on a machine that is already set up.
[ "${QIV_OHNE_SETUP:-}" = 1 ] || bash tools/setup.sh
echo "building into $b (log: $aus/build.log) ..."
start=$(date +%s)
if ! { cmake -S . -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build "$b" -j"$(nproc)"; } \
     > "$aus/build.log" 2>&1; then
  tail -n 40 "$aus/build.log"
  echo "the build failed; the whole log is $aus/build.log"
  exit 1
fi
echo "built in $(( $(date +%s) - start )) s"

echo
echo "=== bundles (qivhost <bundle> --list shows every parameter)"
found=0
while IFS= read -r -d '' bundle; do
  found=1
  "$host" "$(cd "$bundle" && pwd)" || echo "(qivhost failed for $(basename "$bundle" .vst3))"
done < <(find "$b" -path "$b/tests" -prune -o -path '*_artefacts/*/VST3/*.vst3' -type d -prune -print0 | sort -z)
[ "$found" = 1 ] || echo "no bundles were built"
lied_spielen
