#!/usr/bin/env bash
# Refreshes the fonts in web/gemeinsam/schriften/ and their licence texts from
# their npm packages (Google Fonts builds as TrueType files). Run by hand; the
# results are committed, so building needs no network.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && for p in anton@0.4.2 permanent-marker@0.4.0 space-grotesk@0.4.1 special-elite@0.4.1; do
  npm pack --silent "@expo-google-fonts/$p" >/dev/null
done && for f in *.tgz; do mkdir "${f%.tgz}" && tar xzf "$f" -C "${f%.tgz}"; done)
ziel=web/gemeinsam/schriften
mkdir -p "$ziel"
cp "$tmp"/expo-google-fonts-anton-*/package/400Regular/Anton_400Regular.ttf "$ziel/Anton-Regular.ttf"
cp "$tmp"/expo-google-fonts-permanent-marker-*/package/400Regular/PermanentMarker_400Regular.ttf "$ziel/PermanentMarker-Regular.ttf"
for w in 400Regular:Regular 500Medium:Medium 700Bold:Bold; do
  cp "$tmp"/expo-google-fonts-space-grotesk-*/package/"${w%%:*}"/SpaceGrotesk_"${w%%:*}".ttf "$ziel/SpaceGrotesk-${w##*:}.ttf"
done
cp "$tmp"/expo-google-fonts-special-elite-*/package/400Regular/SpecialElite_400Regular.ttf "$ziel/SpecialElite-Regular.ttf"
l=tools/webtabelle/lizenzen
cp "$tmp"/expo-google-fonts-anton-*/package/LICENSE_FONT "$l/Anton-OFL.txt"
cp "$tmp"/expo-google-fonts-space-grotesk-*/package/LICENSE_FONT "$l/SpaceGrotesk-OFL.txt"
cp "$tmp"/expo-google-fonts-special-elite-*/package/LICENSE_FONT "$l/Apache-2.0.txt"
echo "fonts refreshed; now run tools/webtabelle/hinweise.py"
