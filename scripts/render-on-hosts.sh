#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One render spread over many machines with GNU parallel and ssh.
#
#   scripts/render-on-hosts.sh HOSTS [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>
#
# HOSTS is GNU parallel's --sshlogin list: ":" is this machine, "4/alice,8/bob" two
# hosts with 4 and 8 job slots (a host without a count gets as many as this machine
# has processors). ssh runs as "${PARALLEL_SSH:-ssh}", with one shared connection per
# host, keepalives and a time limit per chunk.
#
# Every host runs the same tweenly at the same path: $TWEENLY if set, else the one on
# PATH, else build/tweenly of the checkout this script sits in. Before its first chunk
# each remote host is asked for its tweenly's version and build id ("tweenly
# --version"); a host whose answer is not this machine's, or that cannot be reached,
# is left out with a warning that names it. The scene and the chunk script go to each
# host over that connection, into its login's home folder.
#
# The range is cut into chunks of whole frames in frame order, about four per job
# slot, large enough that the cost of starting one stays under a tenth of its work
# (measured: one frame rendered here first, and a round trip to each host). Each chunk
# is one tweenly run in a folder of its own; its frames come back as a tar stream on
# the job's standard output, and the folder is removed on the host whether the chunk
# worked or not. A chunk that fails is run once more, on the hosts that failed none in
# the first round where any are left; the failures are reported with the host's name.
#
# The frames are then put where one tweenly run would have put them, "<outfile>.<f>.ppm",
# byte for byte the same and by tweenly's rules (a link followed, a protected file or a
# directory refused: those are checked before anything starts), and "<outfile>.list" is
# written last, in frame order, once every frame is in place. The list file is locked
# from the start as tweenly locks it: a second render to the label, by tweenly or by
# this script, is refused.
#
# Exit 0 when every frame is in place; 1 when some are not (the missing frames named,
# no frame put in place, the old list and frames left as they were) or a file cannot
# be written; 2 for a command line it cannot use; 130, 143 or 129 after SIGINT, SIGTERM
# or SIGHUP, which stop the render at once, with the hosts cleaned and the old list and
# frames left as they were.
set -uo pipefail

me=render-on-hosts
usage() {
    echo "Usage: render-on-hosts.sh HOSTS [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>" >&2
    exit 2
}
die() {
    echo "$me: $*" >&2
    exit 1
}

[ $# -ge 5 ] || usage
hosts=$1
shift
# As tweenly takes them: "-a<#>" first, "-m<#>" right after it.
options=()
if [ $# -gt 4 ] && [[ $1 == -a* ]]; then options+=("$1"); shift; fi
if [ $# -gt 4 ] && [[ $1 == -m* ]]; then options+=("$1"); shift; fi
[ $# -eq 4 ] || usage
start=$1 end=$2 infile=$3 outfile=$4
whole='^-?[0-9]+$'
[[ $start =~ $whole && $end =~ $whole ]] || usage
# tweenly takes no frame 0 as the start or the end of a range (one inside is drawn).
[ "$start" -ne 0 ] && [ "$end" -ne 0 ] || usage
[ "$start" -le "$end" ] || { echo "$me: the start frame $start is after the end frame $end" >&2; exit 2; }
case $outfile in
    *$'\n'*) echo "$me: the output label has a line break: render it with one tweenly run" >&2; exit 2 ;;
esac
[ -r "$infile" ] || die "cannot read $infile"
command -v parallel >/dev/null || die "GNU parallel is not installed"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tweenly=${TWEENLY:-$(command -v tweenly || true)}
[ -n "$tweenly" ] || tweenly=$here/../build/tweenly
case $tweenly in /*) ;; *) tweenly=$(cd "$(dirname "$tweenly")" && pwd)/$(basename "$tweenly") ;; esac
[ -x "$tweenly" ] || die "no tweenly at $tweenly (set TWEENLY)"
build=$("$tweenly" --version) || die "$tweenly --version failed"

# The logins, their job slots (this machine's processors for one without a count).
IFS=, read -ra logins <<<"$hosts"
slots_of=() host_of=()
for login in "${logins[@]}"; do
    if [[ $login =~ ^([0-9]+)/(.*)$ ]]; then
        slots_of+=("${BASH_REMATCH[1]}") host_of+=("${BASH_REMATCH[2]}")
    else
        slots_of+=("$(nproc)") host_of+=("$login")
    fi
    [ -n "${host_of[-1]}" ] || usage
done
[ ${#logins[@]} -gt 0 ] || usage

# Where the frames go, and tweenly's rules for each target: a directory or a file
# this user may not write is refused, before anything starts.
case $outfile in
    */*) out_dir=${outfile%/*} label=${outfile##*/}; [ -n "$out_dir" ] || out_dir=/ ;;
    *) out_dir=. label=$outfile ;;
esac
[ -d "$out_dir" ] || die "no folder $out_dir for $outfile"
cannot_write() {  # sets reason to what tweenly would say for not writing $1, or to nothing
    reason=
    local directory
    if [ -d "$1" ]; then
        reason="Is a directory"
    elif [ -e "$1" ]; then
        [ -w "$1" ] || reason="Permission denied"
    else
        directory=$out_dir
        [ ! -L "$1" ] || directory=$(dirname -- "$(readlink -m -- "$1")")
        [ -w "$directory" ] || reason="cannot create a file in the directory $directory: Permission denied"
    fi
}
list_file=$outfile.list
for ((f = start; f <= end; f++)); do
    cannot_write "$outfile.$f.ppm"
    [ -z "$reason" ] || die "cannot write $outfile.$f.ppm: $reason"
done
cannot_write "$list_file"
[ -z "$reason" ] || die "cannot write $list_file: $reason"

# The label's lock, as tweenly takes it: an advisory lock on the list file, held to
# the end. A list this script made is removed again if no frame is put in place.
list_made=
[ -e "$list_file" ] || list_made=yes
exec {lock_fd}>>"$list_file" || die "cannot write $list_file"
if ! flock -n "$lock_fd"; then
    [ -z "$list_made" ] || rm -f -- "$list_file"
    die "cannot write $list_file: another tweenly process is rendering to the label $outfile"
fi

ssh_base=${PARALLEL_SSH:-ssh}
staging='' control='' tag='' remote_cleanup=''
remote=()  # the indexes of the remote logins, once there is something to clean up there
parallel_pid=  # the process group of the job running now: GNU parallel or the first frame
placing=
interrupted=
finish() {
    local status=$? k
    if [ -n "$parallel_pid" ]; then
        kill -TERM -- "-$parallel_pid" 2>/dev/null
        sleep 0.2
        kill -KILL -- "-$parallel_pid" 2>/dev/null
        wait "$parallel_pid" 2>/dev/null
    fi
    for k in "${remote[@]}"; do
        # shellcheck disable=SC2086
        timeout 20 $ssh_base -o ConnectTimeout=5 $ssh_options -o ControlMaster=no "${host_of[k]}" "$remote_cleanup" \
            </dev/null >/dev/null 2>&1 &
    done
    wait
    for k in "${remote[@]}"; do
        # shellcheck disable=SC2086
        $ssh_base $ssh_options -O exit "${host_of[k]}" </dev/null >/dev/null 2>&1
    done
    rm -rf -- "$staging" "$control"
    [ "$status" -eq 0 ] || [ -z "$list_made" ] || rm -f -- "$list_file"
    exit "$status"
}
trap finish EXIT
on_signal() {
    if [ -n "$placing" ]; then interrupted=$1; return; fi  # the list is written first
    exit "$1"
}
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP

staging=$(mktemp -d "$out_dir/.$label.chunks-XXXXXX") || exit 1
staging=$(cd "$staging" && pwd) || exit 1
control=$(mktemp -d /tmp/tweenly-ssh-XXXXXX) || exit 1
# Names unique to this render: on a remote host the files sit in the login's home
# folder, where other renders may run too. The tag is letters, digits, '.' and '-'.
tag=.tweenly-${staging##*-}
# One connection per host, shared by every ssh of the render; keepalives end one to
# a host that stopped answering within about 10 s.
ssh_options="-o ControlPath=$control/%C -o ControlPersist=600 -o ServerAliveInterval=5 -o ServerAliveCountMax=2 -o BatchMode=yes"
ssh_command="$ssh_base -o ConnectTimeout=10 $ssh_options -o ControlMaster=no"
# On the hosts: what this render left there, and the tweenly runs it started.
remote_cleanup="for p in $tag-chunk-*/pid; do [ -f \"\$p\" ] && kill \"\$(cat \"\$p\")\" 2>/dev/null; done; rm -rf -- $tag-chunk-* $tag.obs $tag.sh"
for k in "${!host_of[@]}"; do [ "${host_of[k]}" = : ] || remote+=("$k"); done

absolute_infile=$(readlink -f -- "$infile")
cp -- "$absolute_infile" "$staging/$tag.obs" || exit 1
{
    echo '# One chunk: $1..$2 rendered in a folder of its own, sent back as tar on standard'
    echo '# output; the folder goes whatever happens.'
    echo 'dir=$TAG-chunk-$1'
    echo 'rm -rf -- "$dir" && mkdir -- "$dir" && cd -- "$dir" || exit 1'
    echo 'trap '\''kill $pid 2>/dev/null; cd .. && rm -rf -- "$dir"; exit 1'\'' HUP INT TERM PIPE'
    printf '%q' "$tweenly"
    [ ${#options[@]} -eq 0 ] || printf ' %q' "${options[@]}"
    echo ' "$1" "$2" "../$TAG.obs" "$LABEL" >/dev/null </dev/null &'
    echo 'pid=$!'
    echo 'echo "$pid" >pid 2>/dev/null'
    echo 'wait "$pid"'
    echo 'status=$?'
    echo 'rm -f pid'
    echo '[ "$status" -ne 0 ] || tar cf - . || status=1'
    echo 'cd .. && rm -rf -- "$dir"'
    echo 'exit "$status"'
} >"$staging/$tag.sh"

# One frame rendered here: tweenly's own word on the scene and the options, and how
# long a frame takes, which sizes the chunks and their time limit.
mkdir "$staging/first" || exit 1
began=$(date +%s%N)
# In a process group of its own, waited for so that a signal is taken at once.
(cd "$staging/first" && exec setsid "$tweenly" "${options[@]}" "$start" "$start" "$absolute_infile" "$label" >/dev/null {lock_fd}>&-) &
parallel_pid=$!
wait "$parallel_pid" || exit 1
parallel_pid=
frame_ns=$(($(date +%s%N) - began))
[ "$frame_ns" -gt 0 ] || frame_ns=1

# Each remote host: its tweenly's version and build id, the scene and the chunk
# script, over the connection that the render then shares; a round trip timed.
trip_ns=20000000  # this machine alone: the start of a tweenly run
for k in "${remote[@]}"; do
    (
        check="[ -x $(printf '%q' "$tweenly") ] || { echo no tweenly at $(printf '%q' "$tweenly"); exit 3; }; "
        check+="command -v tar >/dev/null || { echo 'no tar'; exit 3; }; "
        check+="tar xf - && exec $(printf '%q' "$tweenly") --version"
        # shellcheck disable=SC2086
        tar cf - -C "$staging" "$tag.obs" "$tag.sh" |
            $ssh_base -o ConnectTimeout=10 $ssh_options -o ControlMaster=auto "${host_of[k]}" "$check" >"$staging/version-$k" 2>"$staging/ssh-$k"
        echo $? >"$staging/status-$k"
        began=$(date +%s%N)
        # shellcheck disable=SC2086
        $ssh_command "${host_of[k]}" true </dev/null >/dev/null 2>&1
        echo $(($(date +%s%N) - began)) >"$staging/trip-$k"
    ) {lock_fd}>&- &  # (the connection it starts must not hold the label's lock)
done
wait
kept=()
for k in "${remote[@]}"; do
    host=${host_of[k]}
    status=$(cat "$staging/status-$k")
    answer=$(cat "$staging/version-$k")
    if [ "$status" -eq 255 ]; then
        echo "$me: host $host left out: cannot reach it: $(tr '\n' ' ' <"$staging/ssh-$k")" >&2
    elif [ "$status" -ne 0 ]; then
        echo "$me: host $host left out: ${answer:-$(tr '\n' ' ' <"$staging/ssh-$k")}" >&2
    elif [ "$answer" != "$build" ]; then
        echo "$me: host $host left out: its tweenly is another build ($(echo $answer)); this machine's is $(echo $build)" >&2
    else
        kept+=("$k")
        trip=$(cat "$staging/trip-$k")
        [ "$trip" -le "$trip_ns" ] || trip_ns=$trip
    fi
done
# The logins in the render: this machine's and the remote hosts that answered.
in_render=()
for k in "${!host_of[@]}"; do
    [ "${host_of[k]}" = : ] && in_render+=("$k")
done
in_render+=("${kept[@]}")
[ ${#in_render[@]} -gt 0 ] || die "no host can render: frames not rendered: $start..$end; no list written"

# Chunks: about four per slot, each with at least ten times a job's cost in work (a
# job costs about three round trips), in frame order. A chunk starts at each
# boundary; as tweenly takes no frame 0 as the start or the end of a range, a
# boundary at 0 or 1 moves to 2 (frames 0 and 1 stay in one chunk).
slots=0 most_slots=1
for k in "${in_render[@]}"; do
    slots=$((slots + slots_of[k]))
    [ "${slots_of[k]}" -le "$most_slots" ] || most_slots=${slots_of[k]}
done
frames=$((end - start + 1))
least_frames=$(((30 * trip_ns + frame_ns - 1) / frame_ns))
if [ -n "${TWEENLY_CHUNK_FRAMES:-}" ]; then
    [[ $TWEENLY_CHUNK_FRAMES =~ ^[1-9][0-9]*$ ]] || die "TWEENLY_CHUNK_FRAMES is not a count of frames"
    least_frames=$TWEENLY_CHUNK_FRAMES
fi
chunks=$((slots * 4))
[ $((frames / chunks)) -ge "$least_frames" ] || chunks=$((frames / least_frames))
[ "$chunks" -le "$frames" ] || chunks=$frames
[ "$chunks" -ge 1 ] || chunks=1
boundaries=("$start")
for ((k = 1; k < chunks; k++)); do
    b=$((start + frames * k / chunks))
    if [ "$b" -eq 0 ] || [ "$b" -eq 1 ]; then b=2; fi
    [ "$b" -gt "${boundaries[-1]}" ] && [ "$b" -le "$end" ] && boundaries+=("$b")
done
chunk_list=()
longest=1
for k in "${!boundaries[@]}"; do
    next=${boundaries[k + 1]:-$((end + 1))}
    chunk_list+=("${boundaries[k]} $((next - 1))")
    [ $((next - boundaries[k])) -le "$longest" ] || longest=$((next - boundaries[k]))
done
# A chunk's time limit: 30 s, and eight times what its frames take here, its host's
# slots sharing the processors.
limit=$((30 + 8 * longest * most_slots * frame_ns / 1000000000))

# The rounds: every chunk, then those that failed, on the hosts that failed none
# where any are left. What each job printed is kept apart (parallel's --results).
pending=("${!chunk_list[@]}")
round_hosts=("${in_render[@]}")
for round in 1 2; do
    [ ${#pending[@]} -gt 0 ] || break
    sshlogins=
    for k in "${round_hosts[@]}"; do sshlogins+=${sshlogins:+,}${slots_of[k]}/${host_of[k]}; done
    results=$staging/results-$round
    progress=()
    [ -t 2 ] && progress=(--bar)
    for c in "${pending[@]}"; do echo "$c ${chunk_list[c]}"; done >"$staging/jobs-$round"
    (
        cd "$staging" || exit 1
        TAG=$tag LABEL=$label exec setsid parallel --will-cite --sshlogin "$sshlogins" --ssh "$ssh_command" \
            --env TAG --env LABEL --colsep ' ' --timeout "$limit" --results "$results/{1}/" \
            --joblog "$staging/log-$round" "${progress[@]}" bash "$tag.sh" "{2}" "{3}" \
            <"$staging/jobs-$round" >/dev/null {lock_fd}>&-
    ) &
    parallel_pid=$!
    wait "$parallel_pid"
    parallel_pid=
    failed=()
    declare -A reasons=() counts=()
    for c in "${pending[@]}"; do
        read -r first last <<<"${chunk_list[c]}"
        got=$staging/got-$c
        rm -rf "$got" && mkdir "$got" || exit 1
        ok=yes
        if [ -s "$results/$c/stdout" ] && tar xf "$results/$c/stdout" -C "$got" --no-same-owner --no-same-permissions 2>/dev/null; then
            for ((f = first; f <= last; f++)); do
                [ -f "$got/$label.$f.ppm" ] || { ok=; break; }
            done
        else
            ok=
        fi
        [ -z "$ok" ] || continue
        failed+=("$c")
        # Who ran it, and why it failed: the job log's host and signal (by the job's
        # number, its line in the round's input), what it printed.
        seq=$(grep -n "^$c " "$staging/jobs-$round" | cut -d: -f1)
        host=$(awk -F'\t' -v s="$seq" '$1 == s { h = $2 } END { print h }' "$staging/log-$round" 2>/dev/null)
        signal=$(awk -F'\t' -v s="$seq" '$1 == s { g = $8 } END { print g }' "$staging/log-$round" 2>/dev/null)
        exit_value=$(awk -F'\t' -v s="$seq" '$1 == s { v = $7 } END { print v }' "$staging/log-$round" 2>/dev/null)
        [ -n "$host" ] || host='?'
        [ "$host" != : ] || host="this machine"
        why=$(grep -v '^$' "$results/$c/stderr" 2>/dev/null | tail -n 2 | tr '\n' ' ')
        [ -n "$why" ] || why="no frames came back"
        [ "$exit_value" != 255 ] || why="the connection was lost (ssh's status 255); $why"
        [ "${signal:-0}" = 0 ] || why="stopped after the time limit of $limit s (signal $signal); $why"
        counts[$host]=$((${counts[$host]:-0} + 1))
        [ -n "${reasons[$host]:-}" ] || reasons[$host]="frames $first..$last: $why"
    done
    for host in "${!counts[@]}"; do
        echo "$me: host $host failed ${counts[$host]} chunk(s): ${reasons[$host]}" >&2
    done
    pending=("${failed[@]}")
    [ ${#pending[@]} -gt 0 ] || break
    # The next round on the hosts that failed nothing, if any are left.
    next_hosts=()
    for k in "${round_hosts[@]}"; do
        name=${host_of[k]}
        [ "$name" != : ] || name="this machine"
        [ -n "${counts[$name]:-}" ] || next_hosts+=("$k")
    done
    [ ${#next_hosts[@]} -eq 0 ] || round_hosts=("${next_hosts[@]}")
    unset reasons counts
done

# What came back, frame by frame; the frames take their places, the list comes last.
missing=()
for c in "${pending[@]}"; do
    read -r first last <<<"${chunk_list[c]}"
    for ((f = first; f <= last; f++)); do missing+=("$f"); done
done
[ ${#missing[@]} -eq 0 ] || die "frames not rendered: ${missing[*]}; no list written"

new_mode=$(printf '%o' $((0666 & ~0$(umask))))
# Puts $1 in the place of $2 as tweenly writes a frame: a link is followed, a FIFO, a
# device or a file with other hard links is written in place, a file replaced keeps
# its mode and, where this user may set it, its owner.
# Sets reason on a failure.
place() {
    local from=$1 to=$2
    cannot_write "$to"
    [ -z "$reason" ] || return 1
    if [ -e "$to" ] && { [ ! -f "$to" ] || [ "$(stat -L -c %h -- "$to")" -gt 1 ]; }; then
        cat -- "$from" >"$to" 2>/dev/null || { reason="cannot write it in place"; return 1; }
        return 0
    fi
    [ ! -L "$to" ] || to=$(readlink -m -- "$to")
    if [ -e "$to" ]; then
        chown --reference="$to" -- "$from" 2>/dev/null
        chmod --reference="$to" -- "$from"
    else
        chmod "$new_mode" -- "$from"
    fi
    reason=$(mv -f -- "$from" "$to" 2>&1) || { reason=${reason#mv: }; return 1; }
}
# Frames whose target does not exist yet, a run of them at a time: they take their
# names together.
run=()
place_run() {
    [ ${#run[@]} -gt 0 ] || return 0
    chmod "$new_mode" -- "${run[@]}" && reason=$(mv -f -t "$out_dir" -- "${run[@]}" 2>&1) ||
        { reason="${reason#mv: }"; return 1; }
    run=()
}
write_list() {  # into the locked file itself
    if [ ${#names[@]} -eq 0 ]; then : >"$list_file"; else printf '%s\n' "${names[@]}" >"$list_file"; fi
}
placing=yes
names=()
for c in "${!chunk_list[@]}"; do
    read -r first last <<<"${chunk_list[c]}"
    for ((f = first; f <= last; f++)); do
        from=$staging/got-$c/$label.$f.ppm to=$outfile.$f.ppm
        if [ ! -e "$to" ] && [ ! -L "$to" ] && [ ${#run[@]} -lt 500 ]; then
            run+=("$from")
        elif ! place_run || ! place "$from" "$to"; then
            # As one tweenly run stops at a frame it cannot write: the list names those before it.
            [ ${#run[@]} -eq 0 ] || to="frames before $to"
            names=("${names[@]:0:${#names[@]}-${#run[@]}}")
            write_list
            list_made=
            die "cannot write $to: $reason"
        fi
        names+=("$label.$f.ppm")
    done
done
place_run || die "cannot write the frames before $outfile.$((end + 1)).ppm: $reason"
write_list || die "cannot write $list_file"
list_made=
placing=
[ -z "$interrupted" ] || exit "$interrupted"
exit 0
