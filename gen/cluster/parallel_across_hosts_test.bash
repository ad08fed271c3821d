#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's GNU parallel --sshlogin command for real: two hosts, node1 and node2, made
# here as network namespaces, each with its own sshd, its own /tmp and tarv-gen installed in
# its /usr/local/bin, reached from a client namespace over veth links. The joined output must
# be the bytes of one local run; then a host is cut off mid-run, and the run must either
# recover every shard or fail, never leave a gap.
#   bash gen/cluster/parallel_across_hosts_test.bash SOURCE_DIR TARV_GEN
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=cluster_lib.bash
source "$here/cluster_lib.bash" "$@"

PATH=$PATH:/usr/sbin
for program in sshd ssh ssh-keygen parallel rsync tc; do
  command -v "$program" >/dev/null ||
    skip "cannot start the hosts: $program is missing (bash scripts/install-deps cluster)"
done
# sshd wants to be started by its full path.
sshd=$(command -v sshd)

hosts=(node1 node2)
# Outside /tmp, which every host replaces with its own.
tmp=$(mktemp -d -p /var/tmp tarv-across-hosts.XXXXXX)
prefix=tarv$$
client=$prefix-client
made=()
cleanup() {
  local ns pid
  for ns in "${made[@]}"; do
    # Every process left in a host (sshd, its sessions) ends with it.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    ip netns delete "$ns" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
in_client() { ip netns exec "$client" "$@"; }

# The network: each host on a /30 of its own (192.0.2.0/24 is for documentation and is
# never routed), its sshd listening on its end of the link alone.
ip netns add "$client" 2>"$tmp/err" || skip "cannot make network namespaces: $(cat "$tmp/err")"
made+=("$client")
ip -n "$client" link set lo up
address() { echo "192.0.2.$((4 * $1 + $2))"; }
for k in "${!hosts[@]}"; do
  ns=$prefix-${hosts[k]}
  ip netns add "$ns"
  made+=("$ns")
  ip -n "$ns" link set lo up
  ip -n "$client" link add "to-${hosts[k]}" type veth peer name uplink netns "$ns" 2>"$tmp/err" ||
    skip "cannot link network namespaces with veth: $(cat "$tmp/err")"
  ip -n "$client" addr add "$(address "$k" 1)/30" dev "to-${hosts[k]}"
  ip -n "$ns" addr add "$(address "$k" 2)/30" dev uplink
  ip -n "$client" link set "to-${hosts[k]}" up
  ip -n "$ns" link set uplink up
done

# Keys made for this run alone; the client knows each host's key beforehand.
mkdir -m 700 "$tmp/ssh" "$tmp/home"
ssh-keygen -q -t ed25519 -N '' -C tarv-test -f "$tmp/ssh/id_ed25519"
cp "$tmp/ssh/id_ed25519.pub" "$tmp/ssh/authorized_keys"
{
  for k in "${!hosts[@]}"; do
    printf 'Host %s\n  HostName %s\n' "${hosts[k]}" "$(address "$k" 2)"
  done
  cat <<EOF
Host *
  User root
  IdentityFile $tmp/ssh/id_ed25519
  IdentitiesOnly yes
  UserKnownHostsFile $tmp/ssh/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
  ServerAliveInterval 1
  ServerAliveCountMax 3
EOF
} >"$tmp/ssh/config"

for k in "${!hosts[@]}"; do
  host=${hosts[k]} ns=$prefix-${hosts[k]}
  dir=$tmp/$host
  mkdir -p "$dir/bin"
  cp "$tarv_gen" "$dir/bin/tarv-gen"
  ssh-keygen -q -t ed25519 -N '' -C "$host" -f "$dir/host_key"
  echo "$host,$(address "$k" 2) $(cut -d' ' -f1,2 "$dir/host_key.pub")" >>"$tmp/ssh/known_hosts"
  # StrictModes would refuse the keys for lying under /var/tmp, which anyone may write to;
  # the test's own folder is root's alone.
  cat >"$dir/sshd_config" <<EOF
ListenAddress $(address "$k" 2):22
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $tmp/ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
EOF
  # The host's own /tmp and /run (sshd needs its compiled-in /run/sshd), and tarv-gen on
  # its PATH, in a mount namespace of its own: nothing of it shows outside the host.
  ip netns exec "$ns" bash -c '
    set -e
    mount -t tmpfs tmpfs /tmp
    mount -t tmpfs tmpfs /run
    mkdir -m 755 /run/sshd
    mount --bind "$1/bin" /usr/local/bin
    exec "$2" -f "$1/sshd_config" -E "$1/sshd.log"' bash "$dir" "$sshd" 2>"$tmp/err" ||
    skip "cannot start sshd in a network namespace: $(cat "$tmp/err")"
done
for host in "${hosts[@]}"; do
  for try in $(seq 50); do
    in_client ssh -F "$tmp/ssh/config" "$host" true 2>"$tmp/err" && break
    [ "$try" -lt 50 ] || skip "sshd on $host does not answer: $(cat "$tmp/err")"
    sleep 0.2
  done
done
note "hosts ${hosts[*]} are up"

# The README's command, with 8 shards of 2,500 texts instead of 100 of 1,000,000.
section="Shards: one large run in pieces"
readme_block "$section" 2 >"$tmp/command"
grep -q '^parallel .* -S ' "$tmp/command" || fail "block 2 of '$section' is not the --sshlogin command"
manual_shows "$tmp/command"
substitute "$tmp/command" 1000000 2500 2
substitute "$tmp/command" 'seq 0 99' 'seq 0 7' 1
total=20000
mkdir "$tmp/work"
cp "$source_dir/examples/letter.tpl" "$source_dir/examples/letter.grammar" "$tmp/work"
(cd "$tmp/work" && "$tarv_gen" --seed=1 --count=$total letter.tpl >"$tmp/local.txt")

# parallel keeps its own files under $HOME; ssh reads its settings from -F alone. Each run is
# bounded, so that a hung run fails here instead of at CTest's timeout, which kills the test
# before it can clean up.
run_recipe() {
  in_client env HOME="$tmp/home" PARALLEL_SSH="ssh -F $tmp/ssh/config" \
    timeout 90 bash -c "cd '$tmp/work' && $(cat "${1:-$tmp/command}")"
}
note "running: $(cat "$tmp/command")"
start=$(now_ms)
run_recipe 2>"$tmp/err" || { cat "$tmp/err"; fail "the README's --sshlogin command failed"; }
note "the --sshlogin run of $total texts took $(since "$start")"
cmp "$tmp/work/letters.txt" "$tmp/local.txt" ||
  fail "the shards joined across hosts differ from one local run of $total texts"

# The README's check: the same command with --jsonl gives one line per text.
readme_block "$section" 5 | sed -n 1p >"$tmp/check"
grep -q -x 'wc -l <letters.jsonl' "$tmp/check" || fail "block 5 of '$section' does not count letters.jsonl"
sed -e 's/ letter\.tpl \\$/ --jsonl letter.tpl \\/' -e 's/>letters\.txt$/>letters.jsonl/' \
  "$tmp/command" >"$tmp/command-jsonl"
[ "$(grep -c -e '--jsonl letter.tpl' -e '>letters.jsonl$' "$tmp/command-jsonl")" = 2 ] ||
  fail "cannot add --jsonl to the README's command"
start=$(now_ms)
run_recipe "$tmp/command-jsonl" 2>"$tmp/err" || { cat "$tmp/err"; fail "the command with --jsonl failed"; }
note "the same with --jsonl took $(since "$start")"
records=$(cd "$tmp/work" && bash "$tmp/check")
[ "$records" = "$total" ] || fail "the README's check counts $records records across hosts, not $total"

# Cuts the links named in $@ off once node2 has sent 600 kB of shard output, which is more
# than its sessions' other traffic: a shard is then on its way. node2 sends at 1 MB/s, so its
# shards of 1.8 MB take long enough to be cut in the middle.
received() { ip -n "$client" -s link show dev to-node2 | awk '/RX:/ { getline; print $1; exit }'; }
cut_mid_shard() {
  local base link
  base=$(received)
  for _ in $(seq 1500); do
    if [ $(($(received) - base)) -gt 600000 ]; then
      for link in "$@"; do ip -n "$client" link set "$link" down; done
      touch "$tmp/cut"
      return
    fi
    sleep 0.02
  done
}
ip netns exec "$prefix-node2" tc qdisc add dev uplink root tbf rate 8mbit burst 32kbit latency 400ms \
  2>"$tmp/err" || skip "cannot slow a link down with tc's tbf: $(cat "$tmp/err")"
run_with_cut() {
  rm -f "$tmp/cut" "$tmp/work/letters.txt"
  cut_mid_shard "$@" &
  local watcher=$! status=0
  start=$(now_ms)
  run_recipe 2>"$tmp/err" || status=$?
  wait "$watcher"
  [ -e "$tmp/cut" ] || fail "the run ended before node2 sent a shard: nothing was cut"
  for link in "$@"; do ip -n "$client" link set "$link" up; done
  return "$status"
}

# node2 lost in the middle of a shard: ssh gives up on it after ServerAliveInterval *
# ServerAliveCountMax, and --retries runs its shards again on node1; the output is whole.
run_with_cut to-node2 || { cat "$tmp/err"; fail "the run failed when node2 was lost, though node1 could take its shards"; }
note "with node2 cut off mid-shard, the run took $(since "$start")"
cmp "$tmp/work/letters.txt" "$tmp/local.txt" ||
  fail "with node2 cut off mid-shard, the output differs from one local run"

# Both hosts lost: no shard can be made, and --halt must fail the run with parallel's words
# rather than let it end with a gap.
status=0
run_with_cut to-node1 to-node2 || status=$?
note "with both hosts cut off, parallel exited with $status after $(since "$start")"
[ "$status" -ne 0 ] || fail "the run exited 0 with both hosts lost: its output has a gap"
[ "$status" -eq 255 ] || fail "parallel exited with $status, not ssh's 255, when both hosts were lost"
grep -q '^parallel: This job failed:' "$tmp/err" ||
  { cat "$tmp/err"; fail "parallel did not say which shard failed"; }
! cmp -s "$tmp/work/letters.txt" "$tmp/local.txt" || fail "both hosts were lost, yet the output is whole"
echo "PASS: the README's --sshlogin command gives one local run's bytes, and a lost host loses no shard"
