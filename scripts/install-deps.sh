#!/usr/bin/env bash
# Installs from Debian what building, running and testing need; does nothing for what is there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n libxcb1-dev
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  imagemagick netpbm libtiff-tools libjpeg-turbo-progs graphicsmagick pngcheck giflib-tools time
  fonts-ipafont-gothic xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
