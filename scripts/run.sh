#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds tweenly and starts the editor. Without a display
# it says how to get one and renders the example scene in batch mode instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

if [ -n "${DISPLAY:-}" ]; then
  exec ./build/tweenly
fi

echo "tweenly: no display here (DISPLAY is not set). The editor needs an X display; on a machine"
echo "without one, start it inside a virtual display: xvfb-run -a ./build/tweenly"
echo "Meanwhile, batch mode renders the example scene:"
mkdir -p out
./build/tweenly -a16 -m8 1 100 examples/walk.obs out/walk
echo "tweenly: 100 frames written to out/walk.1.ppm .. out/walk.100.ppm, listed in out/walk.list"
./build/tweenly export out/walk.list out/walk.gif
echo "tweenly: the animation to share is out/walk.gif"
