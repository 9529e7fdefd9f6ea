#!/usr/bin/env bash
# Runs every benchmark of a build folder; each reports render time / audio time.
set -euo pipefail
b=${1:-build}
mkdir -p artefakte
# Benchmarks that prepare following devices or the Maestrel map the bus: keep
# them off the machine's real one.
export QIVVST_BUS_NAME="/qivbench_$$"
trap 'rm -f "/dev/shm/qivbench_$$"' EXIT
shopt -s nullglob
for exe in "$b"/bench/*/bench_*; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2 --benchmark_out="artefakte/$(basename "$exe").json" --benchmark_out_format=json
done
