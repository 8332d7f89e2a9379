#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# batch/build_id.cmake: the build id is the same for the same sources and options in
# another folder, and changes with a source's content, a source's name or an option.
#   build_id_test.sh <source dir> <cmake>
set -uo pipefail
source_dir=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The id for the sources in folder $1 (every file in it) and the options text $2.
id_of() {
    local dir=$1 sources
    sources=$(find "$dir" -type f | sort | paste -sd ';')
    printf '%s' "$sources" >"$work/sources.txt"
    printf '%s\n' "$2" >"$work/options.txt"
    rm -f "$work/out.cpp"
    "$cmake" -DSOURCE_DIR="$dir" -DSOURCES_FILE="$work/sources.txt" -DOPTIONS_FILE="$work/options.txt" \
        -DOUTPUT="$work/out.cpp" -P "$source_dir/batch/build_id.cmake" || fail "build_id.cmake failed"
    sed -n 's/.*return "\([0-9a-f]\{16\}\)";.*/\1/p' "$work/out.cpp"
}

mkdir -p "$work/a/render" "$work/b/render"
echo 'int x = 1;' >"$work/a/render/r.cpp"
echo 'int y = 2;' >"$work/a/render/s.h"
cp -r "$work/a/render" "$work/b/"
base=$(id_of "$work/a" "GNU 12 -O3 -march=x86-64-v2")
[ -n "$base" ] || fail "no id of 16 hexadecimal digits in $(cat "$work/out.cpp")"
[ "$(id_of "$work/b" "GNU 12 -O3 -march=x86-64-v2")" = "$base" ] || fail "another folder, another id"
[ "$(id_of "$work/a" "GNU 12 -O3")" != "$base" ] || fail "an option changed, the same id"
[ "$(id_of "$work/a" "GNU 12 -O3 -march=x86-64-v2 TWEENLY_NO_SIMD")" != "$base" ] || fail "a definition added, the same id"
echo 'int x = 3;' >"$work/b/render/r.cpp"
[ "$(id_of "$work/b" "GNU 12 -O3 -march=x86-64-v2")" != "$base" ] || fail "a source changed, the same id"
cp "$work/a/render/r.cpp" "$work/b/render/r.cpp"
mv "$work/b/render/s.h" "$work/b/render/t.h"
[ "$(id_of "$work/b" "GNU 12 -O3 -march=x86-64-v2")" != "$base" ] || fail "a source renamed, the same id"
echo "build id: ok"
