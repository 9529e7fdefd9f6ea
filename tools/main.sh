#!/usr/bin/env bash
# The main job: installs what is missing, builds every plug-in bundle and the
# headless host, then shows what the host reads from each bundle and renders a
# short phrase through it into artefakte/<bundle>.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
# QIV_OHNE_SETUP=1 skips the package check on a machine that is already set up.
[ "${QIV_OHNE_SETUP:-}" = 1 ] || bash tools/setup.sh
export CCACHE_SLOPPINESS=time_macros
b=${QIV_BUILD:-build}
cmake -S . -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$b" -j"$(nproc)"
mkdir -p artefakte

phrase=artefakte/phrase.txt
cat > "$phrase" <<'PHRASE'
# sample command ...
0 play
0 on 60 100
12000 on 64 90
24000 off 60
24000 off 64
30000 on 67 110
46000 off 67
PHRASE

host="$b/tools/qivhost/qivhost"
found=0
while IFS= read -r -d '' bundle; do
  found=1
  name=$(basename "$bundle" .vst3)
  echo
  echo "=== $name"
  "$host" "$bundle" --list --script "$phrase" --input sine --blocks 96 --block 512 \
    --print-midi --wav "artefakte/$name.wav" || echo "(qivhost failed for $name)"
done < <(find "$b" -path "$b/tests" -prune -o -path '*_artefacts/*/VST3/*.vst3' -type d -prune -print0 | sort -z)
[ "$found" = 1 ] || echo "no bundles were built"
