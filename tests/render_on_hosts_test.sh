#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/render-on-hosts.sh on this machine (HOSTS ":"): the frames and the list are
# byte for byte those of one tweenly run, over a table of settings and ranges; a chunk
# that keeps failing ends the script with status 1, names the missing frames and
# leaves no list.
#   render_on_hosts_test.sh <source dir> <tweenly>
set -uo pipefail
source_dir=$1
tweenly=$2
script=$source_dir/scripts/render-on-hosts.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$source_dir/examples/walk.obs" "$source_dir/examples/bounce.obs" "$work/"
cd "$work" || exit 1

while read -r scene first last options; do
    case_name="$scene $first..$last ${options:-plain}"
    rm -rf one many && mkdir one many
    # shellcheck disable=SC2086
    (cd one && "$tweenly" $options "$first" "$last" "../$scene" out >/dev/null) || fail "$case_name: tweenly failed"
    # shellcheck disable=SC2086
    TWEENLY=$tweenly TWEENLY_CHUNK_FRAMES=1 bash "$script" : $options "$first" "$last" "$scene" many/out 2>err || {
        cat err >&2
        fail "$case_name: the script failed"
    }
    diff -r one many >/dev/null || fail "$case_name: not the files of one run: $(diff -rq one many | head -3)"
done <<'CASES'
walk.obs 1 20 -a4 -m3
walk.obs 95 100 -a16 -m8
bounce.obs -1 3 -m5
bounce.obs 7 7 -a9
walk.obs 1 9
CASES

# A chunk that fails every time: the frames it holds are named, no list is written,
# and nothing of the render reaches the output folder. Two job slots, whatever this
# machine's processors: 1..20 then goes in chunks of two or three, one of them 6..7.
cat >flaky <<EOF2
#!/usr/bin/env bash
if [ "\$2" = 6 ]; then echo tried >>"$work/attempts"; exit 1; fi
exec "$tweenly" "\$@"
EOF2
chmod +x flaky
rm -rf many && mkdir many
TWEENLY=$work/flaky TWEENLY_CHUNK_FRAMES=1 bash "$script" 2/: -a4 1 20 walk.obs many/out 2>err
status=$?
[ "$status" -eq 1 ] || fail "a failing chunk ended with status $status"
grep -q "frames not rendered: 6 7;" err || fail "the missing frames are not named: $(cat err)"
[ "$(grep -c tried attempts)" -eq 2 ] || fail "the failing chunk was tried $(grep -c tried attempts) times, not twice"
[ -z "$(ls -A many)" ] || fail "a failed render left files: $(ls -A many | head -3)"
# Command lines one tweenly run would refuse are refused, with nothing written.
for arguments in ": 0 5 walk.obs many/out" ": -a4 -1 0 walk.obs many/out" ": 5 1 walk.obs many/out" \
    ": -m3 -a4 1 5 walk.obs many/out" ": 1 x walk.obs many/out"; do
    # shellcheck disable=SC2086
    TWEENLY=$tweenly bash "$script" $arguments 2>/dev/null
    status=$?
    [ "$status" -eq 2 ] || fail "'$arguments' ended with status $status, not 2"
done
[ -z "$(ls -A many)" ] || fail "a refused command line left files"
echo "render-on-hosts: ok"
