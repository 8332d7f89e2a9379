# shellcheck shell=bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Test hosts on this machine, for the tests of scripts/render-on-hosts.sh: a client
# network namespace and one namespace per host, joined by a veth pair each, every
# host with an sshd of its own on its own address and a home folder of its own (a
# folder of the test bound over /root in that sshd's mount namespace, so nothing of
# this machine's users or homes is touched). Keys and known_hosts are made in the
# test's folder; the client's ssh takes them from its own config file and checks
# every host key strictly.
#
#   source tests/ssh_hosts.sh
#   hosts_can_start || exit 77      (prints why not)
#   hosts_start h1 h2 h3            (trap hosts_stop EXIT first)
#   on_client COMMAND...            (runs COMMAND in the client's namespace)
#   host_link NAME down|up          (the host's end of its link)
#   hosts_stop                      (everything made above goes, whatever state it is in)
#
# A host whose name is given as NAME:tmpfs=SIZE has a tmpfs of that size as its home;
# NAME:nosshd gets a namespace and an address but no sshd (a host that is down).
# After hosts_start: $hosts_dir (world-readable; every host sees it at the same
# path, its own home at $hosts_dir/NAME/home) and $ssh_config (give ssh "-F
# $ssh_config"). $hosts_dir/bin is the client's; on host NAME that path shows
# $hosts_dir/NAME/bin instead, so that each host can have a tweenly of its own at
# the same path.

hosts_id=tw$$
hosts_dir=
ssh_config=
hosts_namespaces=()
hosts_sshd_pids=()

hosts_can_start() {
    if [ "$(id -u)" -ne 0 ]; then echo "not root: network namespaces cannot be made"; return 1; fi
    local tool
    for tool in ip ssh ssh-keygen /usr/sbin/sshd unshare; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed"; return 1; }
    done
    if ! ip netns add "$hosts_id-probe" 2>/dev/null; then
        echo "ip netns add fails here (no CAP_NET_ADMIN?)"
        return 1
    fi
    if ! ip link add "${hosts_id}p" type veth peer name "${hosts_id}q" netns "$hosts_id-probe" 2>/dev/null; then
        ip netns del "$hosts_id-probe"
        echo "veth pairs cannot be made here"
        return 1
    fi
    ip netns del "$hosts_id-probe"
    return 0
}

on_client() {
    ip netns exec "$hosts_id-c" "$@"
}

host_link() {
    ip netns exec "$hosts_id-$1" ip link set "${hosts_id}h$(host_number "$1")" "$2"
}

# A host's number: its place in hosts_start's list, from 1.
host_number() {
    local k
    for k in "${!hosts_names[@]}"; do
        if [ "${hosts_names[k]}" = "$1" ]; then echo $((k + 1)); return; fi
    done
    return 1
}

hosts_start() {
    hosts_dir=$(mktemp -d /tmp/tweenly-hosts.XXXXXX) || return 1
    chmod 755 "$hosts_dir"
    ssh_config=$hosts_dir/ssh_config
    ssh-keygen -q -t ed25519 -N '' -f "$hosts_dir/client_key" || return 1
    cp "$hosts_dir/client_key.pub" "$hosts_dir/authorized_keys"
    : >"$hosts_dir/known_hosts"
    cat >"$ssh_config" <<EOF
Host *
    User root
    IdentityFile $hosts_dir/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $hosts_dir/known_hosts
    GlobalKnownHostsFile /dev/null
    StrictHostKeyChecking yes
    BatchMode yes
    ConnectTimeout 5
    LogLevel ERROR
EOF
    hosts_namespaces+=("$hosts_id-c")
    ip netns add "$hosts_id-c" || return 1
    on_client ip link set lo up
    hosts_names=()
    local entry name kind n address
    for entry in "$@"; do hosts_names+=("${entry%%:*}"); done
    for entry in "$@"; do
        name=${entry%%:*} kind=
        [ "$name" = "$entry" ] || kind=${entry#*:}
        n=$(host_number "$name")
        address=10.77.$n.2
        hosts_namespaces+=("$hosts_id-$name")
        ip netns add "$hosts_id-$name" || return 1
        ip netns exec "$hosts_id-$name" ip link set lo up
        ip link add "${hosts_id}c$n" netns "$hosts_id-c" type veth peer name "${hosts_id}h$n" \
            netns "$hosts_id-$name" || return 1
        on_client ip addr add "10.77.$n.1/24" dev "${hosts_id}c$n"
        on_client ip link set "${hosts_id}c$n" up
        ip netns exec "$hosts_id-$name" ip addr add "$address/24" dev "${hosts_id}h$n"
        ip netns exec "$hosts_id-$name" ip link set "${hosts_id}h$n" up
        printf 'Host %s\n    HostName %s\n' "$name" "$address" >>"$ssh_config.hosts"
        mkdir -p "$hosts_dir/$name/home" "$hosts_dir/$name/bin" "$hosts_dir/bin"
        [ "$kind" != nosshd ] || continue
        ssh-keygen -q -t ed25519 -N '' -f "$hosts_dir/$name/host_key" || return 1
        echo "$name,$address $(cut -d' ' -f1,2 "$hosts_dir/$name/host_key.pub")" >>"$hosts_dir/known_hosts"
        cat >"$hosts_dir/$name/sshd_config" <<EOF
ListenAddress $address
HostKey $hosts_dir/$name/host_key
PidFile none
AuthorizedKeysFile $hosts_dir/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxStartups 100
MaxSessions 100
EOF
        local mount_home="mount --bind \"\$1\" /root"
        case $kind in tmpfs=*) mount_home="mount -t tmpfs -o size=${kind#tmpfs=} tmpfs /root" ;; esac
        # ip netns exec gives the sshd a mount namespace of its own, whose mounts
        # nothing else sees and which goes with the sshd and its sessions. There the
        # host's bin folder is $hosts_dir/bin, and /run is its own, with the empty
        # folder sshd's sessions start in, which no other test's cleanup can take away.
        local own_run="mount -t tmpfs -o mode=755 tmpfs /run && mkdir -m 755 /run/sshd"
        ip netns exec "$hosts_id-$name" bash -c "$mount_home && $own_run && mount --bind \"\$3\" \"\$4\" && exec /usr/sbin/sshd -D -e -f \"\$2\"" \
            _ "$hosts_dir/$name/home" "$hosts_dir/$name/sshd_config" "$hosts_dir/$name/bin" "$hosts_dir/bin" \
            </dev/null >"$hosts_dir/$name/sshd.log" 2>&1 &
        hosts_sshd_pids+=($!)
    done
    # Host sections first: ssh takes the first value it finds for each option.
    { cat "$ssh_config.hosts"; cat "$ssh_config"; } >"$ssh_config.new" && mv "$ssh_config.new" "$ssh_config"
    rm -f "$ssh_config.hosts"
    # Every sshd answers before the tests start (a few seconds at most).
    for entry in "$@"; do
        case $entry in *:nosshd) continue ;; esac
        name=${entry%%:*}
        local tries=0
        until on_client ssh -F "$ssh_config" "$name" true 2>/dev/null; do
            tries=$((tries + 1))
            [ "$tries" -lt 50 ] || { echo "the sshd of $name does not answer: $(cat "$hosts_dir/$name/sshd.log")" >&2; return 1; }
            sleep 0.1
        done
    done
}

hosts_stop() {
    local pid ns pids=()
    # The sshds, and whatever still runs in the namespaces (sessions left behind).
    for ns in "${hosts_namespaces[@]}"; do
        # shellcheck disable=SC2207
        pids+=($(ip netns pids "$ns" 2>/dev/null))
    done
    pids+=("${hosts_sshd_pids[@]}")
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
    done
    hosts_sshd_pids=()
    for ns in "${hosts_namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
    hosts_namespaces=()
    [ -z "$hosts_dir" ] || rm -rf "$hosts_dir"
    hosts_dir=
}
