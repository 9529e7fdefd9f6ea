#!/bin/sh
# ohrscan from inside a folder, with the index and the sample folder given
# relative to it: the index is written, shown and queried, its paths absolute.
set -eu
ohrscan="$1"
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT
mkdir -p "$arbeit/proben"
ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=0.4*sin(2*PI*220*t):s=48000:d=1.5' -c:a pcm_s16le "$arbeit/proben/a3.wav"
cd "$arbeit"
"$ohrscan" --arbeiter 1 ix ./proben/ > scan.txt || { cat scan.txt; echo "scan failed"; exit 1; }
tail -n 1 scan.txt | grep -q "^phase 4 total 1 done 1 analysed 1 failed 0" || { cat scan.txt; echo "scan did not finish"; exit 1; }
test -f "$arbeit/ix/index.bin"
"$ohrscan" --zeige ix > zeige.txt
grep -q "^$arbeit/proben/a3.wav	" zeige.txt || { cat zeige.txt; echo "record missing or not absolute"; exit 1; }
"$ohrscan" --query ./ix/ 6 0 0,200,400,500,700,900,1100 > frage.txt
grep -q "$arbeit/proben/a3.wav" frage.txt || { cat frage.txt; echo "query found nothing"; exit 1; }
echo ok
