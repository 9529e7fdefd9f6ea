#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine.
set -euo pipefail
pakete=(
  build-essential cmake ninja-build pkg-config ccache clang lld
  libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source libflac-dev libvorbis-dev libogg-dev
  # compressed audio (MP3, M4A, CAF) decoding; ffmpeg itself writes test fixtures
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  # video frames for Surlow's film slots
  libswscale-dev
  libwebkit2gtk-4.0-dev libjavascriptcoregtk-4.0-dev
  xvfb x11-apps x11-utils imagemagick
  python3 chromium
  # the key model's table generator and trainer
  python3-numpy
  # locale sources: a test builds a decimal-comma locale for itself
  locales
  # LV2/DSSI hosting and the peer plug-ins the benchmarks time beside ours
  liblilv-dev lv2-dev dssi-dev lilv-utils
  synthv1-lv2 amsynth zynaddsubfx-lv2 dragonfly-reverb-lv2 zam-plugins swh-lv2
  # autotune and pitch shifter beside Hazz
  x42-plugins rubberband-lv2
  # vocoders beside Stripel
  calf-plugins mda-lv2 lv2vocoder
  # Kars (plucked string) beside Brontal
  dpf-plugins-lv2
)
fehlt=()
# Node.js may come from elsewhere (with its own npm); only ask Debian for it when missing.
command -v node >/dev/null 2>&1 || fehlt+=(nodejs)
command -v npm >/dev/null 2>&1 || fehlt+=(npm)
for p in "${pakete[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fehlt+=("$p")
done
# The package manager's progress goes to a log; one line says what happened.
cd "$(dirname "$0")/.."
mkdir -p artefakte
log=artefakte/setup.log
if [ ${#fehlt[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "installing ${#fehlt[@]} packages (${fehlt[*]}); progress in $log"
  if ! { $sudo_cmd apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${fehlt[@]}"; } \
       > "$log" 2>&1; then
    tail -n 20 "$log"
    echo "package installation failed; the whole log is $log"
    exit 1
  fi
else
  echo "packages: all ${#pakete[@]} present" > "$log"
  echo "packages: all present"
fi
# A German locale (decimal comma) for the tests that save and restore under it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  if $sudo_cmd localedef -i de_DE -f UTF-8 de_DE.UTF-8 >> "$log" 2>&1; then
    echo "locale: de_DE.UTF-8 generated"
  else
    echo "locale: de_DE.UTF-8 could not be generated (see $log); those tests build their own"
  fi
fi
