#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds tweenly and runs every test: once in a release
# build, once with AddressSanitizer and UndefinedBehaviorSanitizer, and the tests
# that need no display twice more: built for any x86-64 (the renderer's paths
# without SSE4.1) and with every vector path switched off (their plain forms).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests

jobs=$(nproc)
export MESA_SHADER_CACHE_DISABLE=true

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTWEENLY_SANITIZE=ON -DTWEENLY_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$jobs")

cmake -S . -B build-baseline -DCMAKE_BUILD_TYPE=Release -DTWEENLY_HAS_X86_64_V2=0 -DTWEENLY_GUI=OFF \
  -DTWEENLY_BENCH=OFF >/dev/null
cmake --build build-baseline -j"$jobs"
(cd build-baseline && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-plain -DCMAKE_BUILD_TYPE=Release -DTWEENLY_SIMD=OFF -DTWEENLY_GUI=OFF \
  -DTWEENLY_BENCH=OFF >/dev/null
cmake --build build-plain -j"$jobs"
(cd build-plain && ctest --output-on-failure -j"$jobs")

# The fuzz targets (clang, libFuzzer): replay their corpora, run each briefly.
bash fuzz/replay.sh
