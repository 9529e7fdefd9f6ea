#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine.
set -euo pipefail
pakete=(
  build-essential cmake ninja-build pkg-config ccache clang
  libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source libflac-dev libvorbis-dev libogg-dev
  libwebkit2gtk-4.0-dev libjavascriptcoregtk-4.0-dev
  xvfb x11-apps x11-utils imagemagick
  python3 chromium
  liblilv-dev lv2-dev dragonfly-reverb-lv2
)
fehlt=()
# Node.js may come from elsewhere (with its own npm); only ask Debian for it when missing.
command -v node >/dev/null 2>&1 || fehlt+=(nodejs)
command -v npm >/dev/null 2>&1 || fehlt+=(npm)
for p in "${pakete[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fehlt+=("$p")
done
if [ ${#fehlt[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${fehlt[@]}"
fi
