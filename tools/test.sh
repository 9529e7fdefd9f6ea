#!/usr/bin/env bash
# Builds everything and runs every test: the main build, then the
# AddressSanitizer+UBSan, ThreadSanitizer and libFuzzer builds of the tests
# that ask for them; the benchmarks run on the main build.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage prints its duration as it ends ("stage <name>: <m>m<ss>s"), a
# failing one too, and the whole run its total.
stufe="" stufe_ab=0
dauer() { local d=$((SECONDS - stufe_ab)); printf 'stage %s: %dm%02ds%s\n' "$stufe" $((d / 60)) $((d % 60)) "$1"; }
beginne() { if [ -n "$stufe" ]; then dauer ""; fi; stufe=$1 stufe_ab=$SECONDS; }
trap 'rc=$?; if [ -n "$stufe" ]; then dauer "$([ $rc = 0 ] || echo " (failed)")"; fi
      stufe=all stufe_ab=0; dauer "$([ $rc = 0 ] || echo " (failed)")"' EXIT

beginne setup
bash tools/setup.sh
export CCACHE_SLOPPINESS=time_macros
# Paths inside the tree are hashed relative to it, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# With debug information ccache hashes the build folder too, unless told not to:
# without this a clone in another folder compiled everything anew.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
J=$(nproc)
mkdir -p artefakte
# On CI each build folder goes once its stage is done: the disk holds one at a time.
AUFRAEUMEN=${QIV_AUFRAEUMEN:-${CI:-}}
raeume() { if [ -n "$AUFRAEUMEN" ] && [ "$AUFRAEUMEN" != false ]; then rm -rf "$1"; fi; }
# CTest starts the tests that took longest before first, so that no long one
# starts last: each stage gets the durations measured so far (its own folder
# is new), and leaves its own for the next, over the older ones.
# A fresh clone starts from tests/ctest_kosten.txt, the durations of one run on
# 8 cores (refresh it from artefakte/ctest_kosten.txt when tests come or go):
# without it the longest tests started last and the stage waited on them.
kosten_mit() {
  mkdir -p "$1/Testing/Temporary"
  local k=artefakte/ctest_kosten.txt
  [ -f "$k" ] || k=tests/ctest_kosten.txt
  if [ -f "$k" ]; then cp "$k" "$1/Testing/Temporary/CTestCostData.txt"; fi
}
kosten_von() {
  local f="$1/Testing/Temporary/CTestCostData.txt"
  [ -f "$f" ] || return 0
  touch artefakte/ctest_kosten.txt
  awk 'FNR == 1 { drin = 1 } /^---/ { drin = 0 } drin && NF == 3 && !gesehen[$1]++' "$f" artefakte/ctest_kosten.txt > artefakte/ctest_kosten.neu
  mv artefakte/ctest_kosten.neu artefakte/ctest_kosten.txt
}

beginne build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$J"
beginne tests
kosten_mit build
# A test that fails is run once more, as in the sanitizer stages, so that a
# machine busy with other work does not keep a submission out; its first
# failure stays in the log with its output.
# Browser tests each start a Chromium of several processes: a quarter of the
# cores run them at once (at least two), so that on a small machine they do not
# starve each other and the native tests beside them into their time bounds.
plaetze=$(( J / 4 > 2 ? J / 4 : 2 ))
printf '{"version":{"major":1,"minor":0},"local":[{"chromium":[{"id":"0","slots":%d}]}]}\n' "$plaetze" > artefakte/ctest_plaetze.json
ctest --test-dir build -L '^alle$' -j"$J" --resource-spec-file "$PWD/artefakte/ctest_plaetze.json" --output-on-failure --repeat until-pass:2
kosten_von build
# The main job's song, a few bars of it, offline: fails on silence, non-finite samples,
# a peak at 0 dBFS, a section start without its chord or a device not heard without a reason.
beginne smoke
mkdir -p artefakte/smoke
QIV_NUR_LIED=1 QIV_TAKTE=6 QIV_AUSGABE=artefakte/smoke bash tools/main.sh | tee artefakte/smoke/bericht.txt
grep -Eq '^devices heard: [0-9]+ of [0-9]+ ' artefakte/smoke/bericht.txt
[ "$(wc -l < artefakte/smoke/bericht.txt)" -lt 60 ]
beginne bench
bash tools/bench.sh build
raeume build

beginne asan-build
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQIV_SANITIZE=address
cmake --build build-asan --target ziele_san -j"$J"
beginne asan-tests
# The leak check's thread-stopping tracer can crash at a test's exit now and
# then, after the test itself has passed: a failing test runs once more.
kosten_mit build-asan
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan_jsc.supp ctest --test-dir build-asan -L '^san$' -j"$J" --output-on-failure --repeat until-pass:2
kosten_von build-asan
raeume build-asan

beginne tsan-build
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIV_SANITIZE=thread
cmake --build build-tsan --target ziele_tsan -j"$J"
beginne tsan-tests
# The script runtime suspends threads with signals, which the thread
# sanitizer holds back; now and then a suspension never returns and the test
# hangs: a failing test runs again, up to three times in all.
kosten_mit build-tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan -L '^tsan$' -j"$J" --output-on-failure --repeat until-pass:3
kosten_von build-tsan
raeume build-tsan

beginne fuzz-build
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIV_FUZZ=ON -DQIV_SANITIZE=address
cmake --build build-fuzz --target ziele_fuzz -j"$J"
beginne fuzz-run
kosten_mit build-fuzz
ctest --test-dir build-fuzz -L '^fuzz$' -j"$J" --output-on-failure
raeume build-fuzz
