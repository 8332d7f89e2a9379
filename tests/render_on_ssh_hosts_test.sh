#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/render-on-hosts.sh on real ssh hosts: network namespaces on this machine,
# each with its own sshd, address and home (tests/ssh_hosts.sh), all made here and
# removed at the end whatever happens. The frames must be byte for byte one
# machine's, whatever the hosts do: one down from the start, one with another
# tweenly build, one without tweenly, one with a full disk, one whose link goes down
# during the render; nothing of the render stays on the hosts; SIGTERM to the script
# alone stops it at once. Exits 77 (skipped) with the reason where namespaces cannot
# be made.
#   render_on_ssh_hosts_test.sh <source dir> <tweenly>
set -uo pipefail
source_dir=$1
tweenly=$2
script=$source_dir/scripts/render-on-hosts.sh
# shellcheck source=tests/ssh_hosts.sh
source "$source_dir/tests/ssh_hosts.sh"
if ! why=$(hosts_can_start); then
    echo "SKIPPED: $why"
    exit 77
fi
trap hosts_stop EXIT
trap 'exit 1' INT TERM HUP
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# h1..h3 well, h4 down from the start, h5 another build, h6 no tweenly, h7 a small home.
hosts_start h1 h2 h3 h4:nosshd h5 h6 h7:tmpfs=1m || fail "the test hosts did not start"
bin=$hosts_dir/bin
cp "$tweenly" "$bin/tweenly"
real=$hosts_dir/real-tweenly  # the same path everywhere, for the wrappers below
cp "$tweenly" "$real"
for host in h1 h2 h3 h7; do cp "$tweenly" "$hosts_dir/$host/bin/tweenly"; done
# Another build: it says so in its build id, and renders without antialiasing.
cat >"$hosts_dir/h5/bin/tweenly" <<EOF
#!/usr/bin/env bash
if [ "\$1" = --version ]; then echo "tweenly 0.1.0"; echo "build 0123456789abcdef"; exit 0; fi
[[ \$1 != -a* ]] || shift
exec $real "\$@"
EOF
chmod +x "$hosts_dir/h5/bin/tweenly"
work=$hosts_dir/work
mkdir "$work" && cd "$work" || fail "no work folder"
cp "$source_dir/examples/walk.obs" .
export PARALLEL_SSH="ssh -F $ssh_config" TWEENLY=$bin/tweenly
# The script, run from the client's namespace, bounded in time.
render() {
    on_client timeout -s KILL "${bound:-120}" bash "$script" "$@"
}
# Nothing of the render on these hosts (asked over ssh: h7's home is its own tmpfs).
homes_clean() {
    local what=$1 host
    shift
    for host in "$@"; do
        [ -z "$(on_client ssh -F "$ssh_config" "$host" 'ls -A')" ] ||
            fail "$what: $host keeps $(on_client ssh -F "$ssh_config" "$host" 'ls -A' | head -3)"
    done
}
(mkdir one && cd one && "$tweenly" -a16 -m8 1 100 ../walk.obs out >/dev/null) || fail "tweenly failed"

# Every kind of host at once: only the good ones render, the others are named.
logins_before=$(grep -c Accepted "$hosts_dir/h1/sshd.log")
rm -rf many && mkdir many
TWEENLY_CHUNK_FRAMES=2 render 2/h1,2/h2,2/h3,2/h4,2/h5,2/h6,2/h7 -a16 -m8 1 100 walk.obs many/out 2>err ||
    fail "the render failed: $(cat err)"
diff -r one many >/dev/null || fail "not one machine's files: $(diff -rq one many | head -3)"
grep -q "host h4 left out: cannot reach it" err || fail "the host down is not named: $(cat err)"
grep -q "host h5 left out: its tweenly is another build" err || fail "the other build is not named: $(cat err)"
grep -q "host h6 left out: no tweenly at $bin/tweenly" err || fail "the host without tweenly is not named: $(cat err)"
grep -q "host h7 failed .*No space left on device" err || fail "the full disk is not named: $(cat err)"
# One connection per host for the whole render: every chunk and the clean-up, one login.
logins=$(($(grep -c Accepted "$hosts_dir/h1/sshd.log") - logins_before))
[ "$logins" -eq 1 ] || fail "h1 had $logins logins for one render"
homes_clean "a render" h1 h2 h3 h5 h6 h7

# Shell metacharacters, spaces and quotes in the scene's name and the label are
# names, never commands, here and on the hosts.
strange=$'it\'s $(touch ran) `touch ran` "x"; touch ran'
mkdir -p "strange/$strange"
cp walk.obs "strange/$strange.obs"
(cd "strange/$strange" && "$tweenly" -a4 1 4 "../$strange.obs" "$strange" >/dev/null) || fail "tweenly: a strange label"
render 2/h1,2/h2 -a4 1 4 "strange/$strange.obs" "strange/$strange/$strange.copy" 2>err || fail "a strange label: $(cat err)"
for f in 1 2 3 4; do
    cmp -s "strange/$strange/$strange.$f.ppm" "strange/$strange/$strange.copy.$f.ppm" || fail "a strange label: frame $f"
done
[ "$(sed "s/\.copy\././" "strange/$strange/$strange.copy.list")" = "$(cat "strange/$strange/$strange.list")" ] ||
    fail "a strange label: the list differs"
[ -z "$(find "$hosts_dir" -name ran)" ] && [ -z "$(on_client ssh -F "$ssh_config" h1 'ls -A')" ] ||
    fail "a strange label ran a command"

# Every host down: status 1, the old list kept, no frame named missing is put in place.
printf 'old\n' >many/out.list
render 2/h4,2/h5 -a16 -m8 1 100 walk.obs many/out 2>err
status=$?
[ "$status" -eq 1 ] || fail "every host down ended with status $status"
grep -q "frames not rendered: 1..100" err || fail "the missing frames are not named: $(cat err)"
[ "$(cat many/out.list)" = old ] || fail "the old list was not kept"

# A host whose link goes down during the render: its chunks are done elsewhere, within a minute or so.
# Both hosts take a second more for each chunk, so that the render lasts a few seconds.
cat >"$hosts_dir/h1/bin/tweenly" <<EOF
#!/usr/bin/env bash
[ "\$1" = --version ] || sleep 1
exec $real "\$@"
EOF
cp "$hosts_dir/h1/bin/tweenly" "$hosts_dir/h2/bin/tweenly"
rm -rf many && mkdir many
# The link goes down once h2 has a chunk under way (its chunk folder is in h2's home,
# which this test sees), however long the render took to get there.
(
    for _ in $(seq 300); do
        compgen -G "$hosts_dir/h2/home/.tweenly-*-chunk-*" >/dev/null && break
        sleep 0.1
    done
    host_link h2 down
) &
link_job=$!
bound=60 TWEENLY_CHUNK_FRAMES=2 render 2/h1,2/h2 -a16 -m8 1 100 walk.obs many/out 2>err
status=$?
wait "$link_job"
host_link h2 up
[ "$status" -eq 0 ] || fail "a lost host ended the render with status $status: $(cat err)"
diff -r one many >/dev/null || fail "a lost host: not one machine's files: $(diff -rq one many | head -3)"
grep -q "host h2 failed .*the connection was lost" err || fail "the lost host is not named: $(cat err)"
homes_clean "a lost host" h1

# SIGTERM to the script alone stops the render at once: status 143, the old files
# as they were, nothing left on the hosts.
cat >"$hosts_dir/h1/bin/tweenly" <<EOF
#!/usr/bin/env bash
[ "\$1" = --version ] || { trap 'kill \$s; exit 1' TERM; sleep 60 & s=\$!; wait \$s; }
exec $real "\$@"
EOF
cp "$hosts_dir/h1/bin/tweenly" "$hosts_dir/h3/bin/tweenly"
printf 'old\n' >many/out.list
cp many/out.5.ppm old.5.ppm
# (Its own process group, where SIGINT and SIGTERM are not ignored; the script's
# own process, so that the signal goes to it alone.)
set -m
ip netns exec "$hosts_id-c" bash "$script" 2/h1,2/h3 -a16 -m8 1 100 walk.obs many/out 2>err &
job=$!
set +m
sleep 3
kill -TERM "$job"
for _ in $(seq 100); do kill -0 "$job" 2>/dev/null || break; sleep 0.1; done
kill -0 "$job" 2>/dev/null && fail "SIGTERM did not stop the render within 10 s"
wait "$job"
status=$?
[ "$status" -eq 143 ] || fail "SIGTERM ended the render with status $status: $(cat err)"
[ "$(cat many/out.list)" = old ] || fail "SIGTERM: the old list was not kept"
cmp -s many/out.5.ppm old.5.ppm || fail "SIGTERM: a frame was replaced"
homes_clean "SIGTERM" h1 h3
echo "render-on-hosts on ssh hosts: ok"
