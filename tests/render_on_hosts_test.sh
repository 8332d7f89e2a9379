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

# Each row: HOSTS, the scene, the range, the options; every chunk one frame, so that
# every boundary is tried. Few slots over a range across 0 and 1: frame 0 starts or
# ends no chunk.
while read -r hosts scene first last options; do
    case_name="$hosts $scene $first..$last ${options:-plain}"
    rm -rf one many && mkdir one many
    # shellcheck disable=SC2086
    (cd one && "$tweenly" $options "$first" "$last" "../$scene" out >/dev/null) || fail "$case_name: tweenly failed"
    # shellcheck disable=SC2086
    TWEENLY=$tweenly TWEENLY_CHUNK_FRAMES=1 bash "$script" "$hosts" $options "$first" "$last" "$scene" many/out 2>err || {
        cat err >&2
        fail "$case_name: the script failed"
    }
    diff -r one many >/dev/null || fail "$case_name: not the files of one run: $(diff -rq one many | head -3)"
done <<'CASES'
: walk.obs 1 20 -a4 -m3
: walk.obs 95 100 -a16 -m8
: bounce.obs -1 3 -m5
: bounce.obs 7 7 -a9
: walk.obs 1 9
1/: bounce.obs -3 4
1/: bounce.obs -2 1 -a4
2/: bounce.obs -5 2 -m3
1/: bounce.obs -1 1
CASES

# Targets that are not plain files, as one tweenly run treats them: a link is
# followed (the link stays, the file it names gets the frame), a file with another
# hard link is written in place, a file replaced keeps its mode.
for dir in one many; do
    rm -rf "$dir" && mkdir "$dir" "$dir/elsewhere"
    ln -s elsewhere/named.3.ppm "$dir/out.3.ppm"
    echo old >"$dir/out.4.ppm" && ln "$dir/out.4.ppm" "$dir/other-name"
    echo old >"$dir/out.5.ppm" && chmod 640 "$dir/out.5.ppm"
done
(cd one && "$tweenly" -a4 1 6 ../walk.obs out >/dev/null) || fail "targets: tweenly failed"
TWEENLY=$tweenly TWEENLY_CHUNK_FRAMES=1 bash "$script" 2/: -a4 1 6 walk.obs many/out 2>err ||
    fail "targets: the script failed: $(cat err)"
shape() { (cd "$1" && find . -printf '%p %y %l %m %n\n' | sort); }
[ "$(shape one)" = "$(shape many)" ] || fail "targets: not one run's files: $(diff <(shape one) <(shape many))"
diff -r one many >/dev/null || fail "targets: not one run's contents: $(diff -rq one many | head -3)"

# A target that is a directory: refused before anything starts, named as tweenly
# names it; the old list and frames stay.
rm -rf many && mkdir -p many/out.17.ppm && echo old >many/out.list && echo old >many/out.2.ppm
TWEENLY=$tweenly bash "$script" : 1 20 walk.obs many/out 2>err
status=$?
[ "$status" -eq 1 ] || fail "a directory target ended with status $status"
grep -q "cannot write many/out.17.ppm: Is a directory" err || fail "the directory is not named: $(cat err)"
[ "$(cat many/out.list)" = old ] && [ "$(cat many/out.2.ppm)" = old ] || fail "a directory target: old files changed"
[ "$(ls -A many | tr '\n' ' ')" = "out.17.ppm out.2.ppm out.list " ] || fail "a directory target left $(ls -A many)"

# A label with a line break (one tweenly run takes it) is refused clearly.
TWEENLY=$tweenly bash "$script" : 1 2 walk.obs $'many/a\nb' 2>err
status=$?
[ "$status" -eq 2 ] && grep -q "line break" err || fail "a label with a line break: status $status, $(cat err)"

# The label's lock is tweenly's: while one holds it, the other is refused, with
# tweenly's message, and the frames of the render holding it stay its own.
cat >slow <<EOF2
#!/usr/bin/env bash
# A chunk's run (not --version, nor the first frame, rendered in a folder "first") takes 30 s.
case \$PWD:\$1 in */first:* | *:--version) ;; *) trap 'kill \$s; exit 1' TERM INT; sleep 30 & s=\$!; wait \$s ;; esac
exec "$tweenly" "\$@"
EOF2
chmod +x slow
rm -rf many && mkdir many
exec {held}>>many/out.list && flock -n "$held" || fail "cannot lock the list"
TWEENLY=$tweenly bash "$script" : 1 5 walk.obs many/out 2>err
status=$?
exec {held}>&-
[ "$status" -eq 1 ] || fail "a locked label ended with status $status"
grep -q "another tweenly process is rendering to the label many/out" err || fail "the lock is not named: $(cat err)"
[ "$(ls -A many)" = out.list ] || fail "a locked label: files written: $(ls -A many)"
# SIGINT or SIGTERM to the script alone (in a group of its own, as a shell starts a
# job) stops the render at once; the old list and frames stay, nothing is left.
for signal in INT TERM; do
    rm -rf many && mkdir many && echo old >many/out.list && echo old >many/out.3.ppm
    set -m
    TWEENLY=$work/slow bash "$script" 2/: 1 5 walk.obs many/out 2>err &
    job=$!
    set +m
    # Until its chunks run (10 s at most).
    for _ in $(seq 100); do
        compgen -G 'many/.out.chunks-*/.tweenly-*-chunk-*' >/dev/null && break
        sleep 0.1
    done
    sleep 1
    # Meanwhile one tweenly run to the label is refused.
    "$tweenly" 1 5 walk.obs many/out >/dev/null 2>err.tweenly && fail "tweenly rendered to a label the script holds"
    grep -q "another tweenly process is rendering to the label many/out" err.tweenly ||
        fail "tweenly: $(cat err.tweenly)"
    kill -"$signal" "$job"
    for _ in $(seq 100); do kill -0 "$job" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$job" 2>/dev/null && fail "SIG$signal did not stop the script within 10 s"
    wait "$job"
    status=$?
    expected=130
    [ "$signal" = INT ] || expected=143
    [ "$status" -eq "$expected" ] || fail "SIG$signal: status $status: $(cat err)"
    [ "$(cat many/out.list)" = old ] && [ "$(cat many/out.3.ppm)" = old ] || fail "SIG$signal: old files changed"
    [ "$(ls -A many | tr '\n' ' ')" = "out.3.ppm out.list " ] || fail "SIG$signal left $(ls -A many)"
done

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
