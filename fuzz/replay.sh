#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer), replays every committed corpus and runs each target briefly from it.
# Fails on any crash, sanitizer report, leak or failed check.
#
#   bash fuzz/replay.sh                 # replay, then FUZZ_RUNS (default 20000) runs per target
#   FUZZ_RUNS=0 bash fuzz/replay.sh     # replay only
#
# The new inputs of the short runs go to a scratch directory, never into fuzz/corpus;
# an input that fails is kept in <build>/fuzz-artifacts/ for the reproducer.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FUZZ_BUILD_DIR:-build-fuzz}
runs=${FUZZ_RUNS:-20000}
jobs=${FUZZ_JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTWEENLY_FUZZ=ON -DTWEENLY_GUI=OFF -DTWEENLY_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j"$jobs"

mkdir -p "$build/fuzz-artifacts"
artifacts=$(cd "$build/fuzz-artifacts" && pwd)  # absolute: some targets change directory
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The targets make their own temporary directories here.
export TMPDIR="$scratch"

# Per target: the extra options of its brief run. Each run stops at its count or
# after 45 seconds, whichever comes first.
declare -A limits=(
  [fuzz_scene_file]="-max_len=4096 -dict=fuzz/scene_file.dict"
  [fuzz_batch_args]="-max_len=512"
  [fuzz_render]="-max_len=2048"
  [fuzz_editor]="-max_len=2048"
)
# fuzz_render and fuzz_batch_args render whole frames, so their brief runs are shorter.
declare -A run_counts=(
  [fuzz_scene_file]=$runs
  [fuzz_batch_args]=$((runs / 10))
  [fuzz_render]=$((runs / 10))
  [fuzz_editor]=$runs
)

for target in fuzz_scene_file fuzz_batch_args fuzz_render fuzz_editor; do
  binary="$build/fuzz/$target"
  [ -x "$binary" ] || { echo "replay: $target was not built" >&2; exit 1; }
  corpus="$(pwd)/fuzz/corpus/$target"
  echo "== $target: replaying $(ls "$corpus" | wc -l) inputs"
  "$binary" -runs=0 "$corpus" 2>"$scratch/$target.log" || { tail -50 "$scratch/$target.log" >&2; exit 1; }
  if [ "${run_counts[$target]}" -gt 0 ]; then
    echo "== $target: ${run_counts[$target]} runs"
    mkdir -p "$scratch/$target"
    "$binary" ${limits[$target]} -runs="${run_counts[$target]}" -max_total_time=45 \
      -artifact_prefix="$artifacts/" "$scratch/$target" "$corpus" 2>"$scratch/$target.log" ||
      { tail -50 "$scratch/$target.log" >&2; exit 1; }
  fi
done
echo "fuzz replay: all targets clean"
