#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that tweenly's build, editor and tests need; with
# --tests also the browser the vector export's player test runs (scripts/test.sh).
# Idempotent: packages already present are left alone; run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libimgui-dev libstb-dev
  libpng-dev libwebp-dev libgif-dev libimagequant-dev webp
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
  parallel rsync openssh-client openssh-server iproute2
  xvfb xdotool imagemagick x11-utils x11-apps python3-xlib
  clang libclang-rt-14-dev
)
if [ "${1:-}" = --tests ]; then
  packages+=(chromium)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
