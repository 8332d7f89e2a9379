#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One render spread over many machines with GNU parallel.
#
#   scripts/render-on-hosts.sh HOSTS [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>
#
# HOSTS is GNU parallel's --sshlogin list: ":" is this machine, "4/alice,8/bob" two
# hosts with 4 and 8 job slots (a host without a count gets as many as this machine
# has processors). The range is cut into chunks, about four per job slot and at least
# one frame each; each chunk is one tweenly run in a folder of its own on the host
# that takes it, and its frames come back over ssh (parallel's --return; nothing is
# shared between the hosts but ssh). The frames are then put where one tweenly run
# would have put them, "<outfile>.<f>.ppm", byte for byte the same, and
# "<outfile>.list" is written last, in frame order, once every frame is in place.
#
# Every host runs the same tweenly at the same path: $TWEENLY if set, else the one
# on PATH, else build/tweenly of the checkout this script sits in.
#
# A chunk that fails (a host down, a full disk) is tried once more; if it fails again
# the script names the missing frames and exits 1 without writing a list. Exit 2 for
# a command line it cannot use.
set -uo pipefail

usage() {
    echo "Usage: render-on-hosts.sh HOSTS [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>" >&2
    exit 2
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
[ "$start" -le "$end" ] || { echo "render-on-hosts: the start frame $start is after the end frame $end" >&2; exit 2; }
[ -r "$infile" ] || { echo "render-on-hosts: cannot read $infile" >&2; exit 1; }
command -v parallel >/dev/null || { echo "render-on-hosts: GNU parallel is not installed" >&2; exit 1; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tweenly=${TWEENLY:-$(command -v tweenly || true)}
[ -n "$tweenly" ] || tweenly=$here/../build/tweenly
case $tweenly in /*) ;; *) tweenly=$(cd "$(dirname "$tweenly")" && pwd)/$(basename "$tweenly") ;; esac
[ -x "$tweenly" ] || { echo "render-on-hosts: no tweenly at $tweenly (set TWEENLY)" >&2; exit 1; }

# Job slots: the counts HOSTS gives, this machine's processors for a host without one.
slots=0
IFS=, read -ra logins <<<"$hosts"
for login in "${logins[@]}"; do
    if [[ $login =~ ^([0-9]+)/ ]]; then
        slots=$((slots + BASH_REMATCH[1]))
    else
        slots=$((slots + $(nproc)))
    fi
done
[ "$slots" -gt 0 ] || usage

# Chunks: about four per slot, at least one frame each, in frame order. A chunk
# starts at each boundary; as tweenly takes no frame 0 as the start or the end of a
# range, a boundary at 0 or 1 moves to 2 (frames 0 and 1 stay in one chunk).
frames=$((end - start + 1))
chunks=$((slots * 4))
[ "$chunks" -le "$frames" ] || chunks=$frames
boundaries=("$start")
for ((k = 1; k < chunks; k++)); do
    b=$((start + frames * k / chunks))
    if [ "$b" -eq 0 ] || [ "$b" -eq 1 ]; then b=2; fi
    [ "$b" -gt "${boundaries[-1]}" ] && [ "$b" -le "$end" ] && boundaries+=("$b")
done
chunk_list=()
for k in "${!boundaries[@]}"; do
    next=${boundaries[k + 1]:-$((end + 1))}
    chunk_list+=("${boundaries[k]} $((next - 1))")
done

out_dir=$(dirname "$outfile")
label=$(basename "$outfile")
[ -d "$out_dir" ] || { echo "render-on-hosts: no folder $out_dir for $outfile" >&2; exit 1; }
staging=$(mktemp -d "$out_dir/.$label.chunks-XXXXXX") || exit 1
trap 'rm -rf "$staging"' EXIT
trap 'exit 130' INT TERM HUP
# Names unique to this render: on a remote host the files sit in the login's home
# folder (parallel's default), where other renders may run too.
tag=.tweenly-$(basename "$staging" | sed 's/.*chunks-//')
cp "$infile" "$staging/$tag.obs" || exit 1
{
    echo 'set -e'
    echo 'mkdir -p "$TAG-chunk-$1"'
    echo 'cd "$TAG-chunk-$1"'
    printf 'exec %q' "$tweenly"
    [ ${#options[@]} -eq 0 ] || printf ' %q' "${options[@]}"
    echo ' "$1" "$2" "../$TAG.obs" "$LABEL" >/dev/null'
} >"$staging/$tag.sh"

# Transfers only where a host is not this machine (parallel warns otherwise).
transfers=()
for login in "${logins[@]}"; do
    if [ "${login#*/}" != ":" ]; then
        transfers=(--basefile "$tag.obs" --basefile "$tag.sh" --return "$tag-chunk-{1}" --cleanup)
    fi
done
progress=()
[ -t 2 ] && progress=(--bar)
(
    cd "$staging" || exit 1
    printf '%s\n' "${chunk_list[@]}" |
        TAG=$tag LABEL=$label parallel --will-cite --sshlogin "$hosts" --env TAG --env LABEL --colsep ' ' \
            --retries 2 "${transfers[@]}" "${progress[@]}" bash "$tag.sh" {1} {2}
)
status=$?

# What came back, frame by frame; the frames take their places, the list comes last.
missing=()
for chunk in "${chunk_list[@]}"; do
    read -r first last <<<"$chunk"
    for ((f = first; f <= last; f++)); do
        [ -f "$staging/$tag-chunk-$first/$label.$f.ppm" ] || missing+=("$f")
    done
done
if [ "$status" -ne 0 ] || [ ${#missing[@]} -gt 0 ]; then
    echo "render-on-hosts: frames not rendered: ${missing[*]:-(a chunk failed)}; no list written" >&2
    exit 1
fi
list=$(mktemp "$staging/list-XXXXXX")
for chunk in "${chunk_list[@]}"; do
    read -r first last <<<"$chunk"
    for ((f = first; f <= last; f++)); do
        mv -f "$staging/$tag-chunk-$first/$label.$f.ppm" "$out_dir/$label.$f.ppm" || exit 1
        echo "$label.$f.ppm" >>"$list"
    done
done
mv -f "$list" "$outfile.list" && chmod --reference="$out_dir/$label.$start.ppm" "$outfile.list"
