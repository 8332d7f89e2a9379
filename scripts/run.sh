#!/usr/bin/env bash
# Installs what is missing, builds tweenly and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
mkdir -p out
./build/tweenly -a16 -m8 1 100 examples/walk.obs out/walk
echo "tweenly: 100 frames written to out/walk.1.ppm .. out/walk.100.ppm, listed in out/walk.list"
