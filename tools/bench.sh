#!/usr/bin/env bash
# Runs every benchmark of a build folder; each reports render time / audio time.
# Each benchmark runs briefly (QIV_BENCH_ZEIT seconds, the figures stay on
# the screen and in artefakte/<program>.json). Programs that time themselves
# against a peer plug-in (they host LV2 or DSSI peers), against a target
# (the page benchmarks in headless Chromium, wrapper scripts) or against the
# audio clock on one pinned core (bench_*_getaktet, whose figure has a bound),
# and those whose own figure has a bound (they hold the text qiv-bench-allein)
# need a quiet machine: they run one at a time after the others, which run
# side by side on half the cores (QIV_BENCH_JOBS), each printing its figures
# as it ends.
set -euo pipefail
b=${1:-build}
zeit=${QIV_BENCH_ZEIT:-0.05}
jobs=${QIV_BENCH_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
mkdir -p artefakte
# Benchmarks that prepare following devices or the Maestrel map the bus: keep
# them off the machine's real one, one bus per program.
export QIVVST_BUS_BASIS="/qivbench_$$"
ausgaben=$(mktemp -d)
trap 'rm -f /dev/shm/qivbench_$$_*; rm -rf "$ausgaben"' EXIT

# One program, its output kept until it ends; fails as the program does.
laufe() {
  local exe=$1 name rc=0 t0=$SECONDS
  name=$(basename "$exe")
  QIVVST_BUS_NAME="${QIVVST_BUS_BASIS}_$name" "$exe" --benchmark_min_time="$zeit" \
    --benchmark_out="artefakte/$name.json" --benchmark_out_format=json >"$ausgaben/$name.txt" 2>&1 || rc=$?
  { echo "== $name ($((SECONDS - t0)) s)"; cat "$ausgaben/$name.txt"; } | flock "$ausgaben/.lock" cat
  [ $rc = 0 ] || echo "== $name failed ($rc)" | flock "$ausgaben/.lock" cat
  return $rc
}
export -f laufe
export zeit ausgaben

shopt -s nullglob
nebenher=() allein=()
for exe in "$b"/bench/*/bench_*; do
  [ -x "$exe" ] && [ -f "$exe" ] || continue
  if [ "$(head -c 4 "$exe" | tail -c 3)" != ELF ] || [[ $(basename "$exe") == *_getaktet ]] ||
     grep -qa qiv-bench-allein "$exe" || readelf -d "$exe" 2>/dev/null | grep -Eq 'NEEDED.*(lilv|dssi)'; then
    allein+=("$exe")
  else
    nebenher+=("$exe")
  fi
done
echo "benchmarks: ${#nebenher[@]} side by side ($jobs at once), ${#allein[@]} alone, each ${zeit} s"
fehler=0
if [ ${#nebenher[@]} -gt 0 ]; then
  printf '%s\0' "${nebenher[@]}" | xargs -0 -n1 -P"$jobs" bash -c 'laufe "$1"' _ || fehler=1
fi
for exe in "${allein[@]}"; do
  laufe "$exe" || fehler=1
done
exit $fehler
