#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Exported SVG and Lottie files in real players (Chromium, lottie-web, ThorVG through
# dotlottie-web) against tweenly's own frames: see player_check.mjs. Installs what it
# needs once: Debian's chromium, and pinned npm packages in a cache folder outside the
# checkout. Skips (status 77, the reason printed) only when a package cannot be had.
#
#   player_test.sh <source root> <tweenly>
set -uo pipefail
source_root=$(cd "${1:?usage: player_test.sh <source root> <tweenly>}" && pwd)
tweenly=${2:?usage: player_test.sh <source root> <tweenly>}
SKIP=77

skip() {
  echo "SKIPPED: $*"
  exit "$SKIP"
}

if ! command -v chromium >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then skip "chromium is not installed"; fi
  export DEBIAN_FRONTEND=noninteractive
  timeout 600 apt-get -o DPkg::Lock::Timeout=300 update >/dev/null 2>&1 || skip "apt-get update failed"
  timeout 600 apt-get -o DPkg::Lock::Timeout=300 install -y chromium >/dev/null 2>&1 || skip "chromium cannot be installed"
fi
command -v node >/dev/null 2>&1 || skip "node is not installed"
command -v npm >/dev/null 2>&1 || skip "npm is not installed"

# The players and tools, at these versions only.
packages=(puppeteer-core@25.16.0 pngjs@7.0.0 lottie-web@5.13.0 @lottiefiles/dotlottie-web@0.80.0
          @lottie-animation-community/lottie-specs@0.3.2 ajv@8.20.0)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tweenly-tests/players-$(printf '%s\n' "${packages[@]}" | sha256sum | cut -c1-12)
if [ ! -f "$cache/installed" ]; then
  mkdir -p "$cache" || skip "cannot make the cache folder $cache"
  (
    cd "$cache" && echo '{"private": true}' >package.json &&
      timeout 240 npm install --no-audit --no-fund --ignore-scripts --loglevel=error --fetch-retries=2 \
        --fetch-retry-maxtimeout=10000 "${packages[@]}" >npm.log 2>&1
  ) || skip "npm could not install ${packages[*]} (see $cache/npm.log)"
  touch "$cache/installed"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tweenly-players-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
TWEENLY_CHROMIUM=$(command -v chromium) timeout 240 node "$source_root/tests/vector/player_check.mjs" \
  "$tweenly" "$source_root" "$cache/node_modules" "$work"
