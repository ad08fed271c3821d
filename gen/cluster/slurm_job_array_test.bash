#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's Slurm job array for real: a one-node cluster (munged, slurmctld and slurmd
# from Debian's packages, with their settings, key, sockets, spool and logs in a temporary
# folder) in a network namespace of its own, the README's job script and join step, both
# taken from README.md. The joined shards must be the bytes of one local run; then a task is
# killed in the middle of its shard, and the join must refuse to run.
#   bash gen/cluster/slurm_job_array_test.bash SOURCE_DIR TARV_GEN
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=cluster_lib.bash
source "$here/cluster_lib.bash" "$@"

PATH=$PATH:/usr/sbin
for program in munged slurmctld slurmd sbatch sinfo nsenter; do
  command -v "$program" >/dev/null ||
    skip "cannot start the cluster: $program is missing (bash scripts/install-deps cluster)"
done

# In /tmp, since munge's socket path must stay short.
tmp=$(mktemp -d -p /tmp tarv-slurm.XXXXXX)
chmod 755 "$tmp"
ns=tarv$$-slurm
made=
cleanup() {
  local pid
  if [ -n "$made" ]; then
    # The daemons, and whatever a task left, all live in the namespace.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
    sleep 0.5
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    ip netns delete "$ns" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
in_cluster() { nsenter --net="/run/netns/$ns" "$@"; }

# The namespace has loopback and one veth pair with an address (from 192.0.2.0/24, which is
# for documentation and never routed): without an address beside loopback, name lookups
# with AI_ADDRCONFIG, which Slurm makes, find nothing even for 127.0.0.1. nsenter, not
# ip netns exec, which would mount a /sys without the cgroup folders slurmd looks for.
ip netns add "$ns" 2>"$tmp/err" || skip "cannot make network namespaces: $(cat "$tmp/err")"
made=yes
ip -n "$ns" link set lo up
ip -n "$ns" link add cluster0 type veth peer name cluster1 2>"$tmp/err" ||
  skip "cannot make a veth link: $(cat "$tmp/err")"
ip -n "$ns" addr add 192.0.2.1/32 dev cluster0
ip -n "$ns" link set cluster0 up
ip -n "$ns" link set cluster1 up

mkdir -p "$tmp/munge" "$tmp/spool/ctld" "$tmp/spool/d" "$tmp/log" "$tmp/bin" "$tmp/work"
chmod 700 "$tmp/munge"
head -c 1024 /dev/urandom >"$tmp/munge/munge.key"
chmod 400 "$tmp/munge/munge.key"
export SLURM_CONF=$tmp/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=tarvtest
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$tmp/munge.socket
CredType=cred/munge
StateSaveLocation=$tmp/spool/ctld
SlurmdSpoolDir=$tmp/spool/d
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
NodeName=node0 NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF

start=$(now_ms)
in_cluster munged --socket="$tmp/munge.socket" --key-file="$tmp/munge/munge.key" \
  --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/munged.seed" \
  --log-file="$tmp/log/munged.log" 2>"$tmp/err" ||
  skip "cannot start munged: $(cat "$tmp/err" "$tmp/log/munged.log" 2>/dev/null | tail -n 1)"
in_cluster slurmctld 2>"$tmp/err" || skip "cannot start slurmctld: $(tail -n 1 "$tmp/err")"
in_cluster slurmd -N node0 2>"$tmp/err" || skip "cannot start slurmd: $(tail -n 1 "$tmp/err")"
for try in $(seq 60); do
  [ "$(in_cluster sinfo -h -o %t 2>/dev/null)" = idle ] && break
  [ "$try" -lt 60 ] ||
    skip "the cluster did not come up: $(tail -n 1 "$tmp/log/slurmd.log" "$tmp/log/slurmctld.log" 2>/dev/null | tr '\n' ' ')"
  sleep 0.5
done
note "the one-node cluster is up after $(since "$start")"

# The README's job script and join step, with 10,000 texts in 4 shards instead of 100,000,000
# in 100, and the two settings a small node needs on sbatch's command line.
section="Shards: one large run in pieces"
readme_block "$section" 3 >"$tmp/work/letters.sbatch"
readme_block "$section" 4 >"$tmp/join"
grep -q '^#SBATCH --array=' "$tmp/work/letters.sbatch" || fail "block 3 of '$section' is not the job script"
grep -q '^sbatch .*letters.sbatch' "$tmp/join" || fail "block 4 of '$section' does not submit letters.sbatch"
readme_block "$section" 5 >"$tmp/checks"
for block in "$tmp/work/letters.sbatch" "$tmp/join" "$tmp/checks"; do manual_shows "$block"; done
substitute "$tmp/work/letters.sbatch" 'total=100000000 shards=100' 'total=10000 shards=4' 1
substitute "$tmp/join" 'shards=100 ' 'shards=4 ' 1
substitute "$tmp/join" 'sbatch --wait ' 'sbatch --wait --array=0-3 --cpus-per-task=1 ' 1
total=10000
cp "$source_dir/examples/letter.tpl" "$source_dir/examples/letter.grammar" "$tmp/work"
(cd "$tmp/work" && "$tarv_gen" --seed=1 --count=$total letter.tpl >"$tmp/local.txt")

# tarv-gen installed on the node, as the script expects it; the kill below replaces it.
cp "$tarv_gen" "$tmp/bin/tarv-gen"
run_join() {
  rm -f "$tmp/work"/shard-* "$tmp/work/letters.txt"
  (cd "$tmp/work" && PATH=$tmp/bin:$PATH in_cluster timeout 180 bash "$tmp/join") >"$tmp/out" 2>&1
}
note "running: $(cat "$tmp/join")"
start=$(now_ms)
run_join || { cat "$tmp/out"; fail "the README's job array and join failed"; }
note "the job array of $total texts and the join took $(since "$start")," \
  "the last shard being renamed $(since_file "$start" "$tmp/work/shard-00003.txt") after submission"
cmp "$tmp/work/letters.txt" "$tmp/local.txt" ||
  fail "the joined shards differ from one local run of $total texts"
# The README's check: the joined file's length, then the shards' together.
sed -n 2p "$tmp/checks" >"$tmp/check"
grep -q '^wc -c <letters.txt; stat ' "$tmp/check" || fail "block 5 of '$section' does not measure letters.txt"
sizes=$(cd "$tmp/work" && bash "$tmp/check" | tr '\n' ' ')
local_size=$(wc -c <"$tmp/local.txt")
[ "$sizes" = "$local_size $local_size " ] ||
  fail "the README's check printed '$sizes', not the joined length $local_size twice"

# Task 2 killed in the middle of its shard, as a task is when its node fails or its time runs
# out: tarv-gen on the node gives way to one that, in task 2, writes 100 kB of the shard and
# is then killed.
mv "$tmp/bin/tarv-gen" "$tmp/bin/tarv-gen.real"
cat >"$tmp/bin/tarv-gen" <<EOF
#!/bin/bash
if [ "\$SLURM_ARRAY_TASK_ID" = 2 ]; then
  "$tmp/bin/tarv-gen.real" "\$@" | head -c 100000
  kill -KILL \$\$
fi
exec "$tmp/bin/tarv-gen.real" "\$@"
EOF
chmod +x "$tmp/bin/tarv-gen"
status=0
start=$(now_ms)
run_join || status=$?
note "with task 2 killed, the job array and the join ended in $(since "$start")"
[ "$status" -ne 0 ] || fail "the join succeeded though task 2 was killed"
grep -q 'shard 2 is missing' "$tmp/out" || { cat "$tmp/out"; fail "the join did not name the missing shard"; }
[ ! -e "$tmp/work/letters.txt" ] || fail "the join wrote letters.txt without shard 2"
[ -s "$tmp/work/shard-00002.txt.part" ] || fail "task 2 was not killed mid-write: no part of its shard is there"
for k in 0 1 3; do
  [ -f "$tmp/work/shard-0000$k.txt" ] || fail "shard $k is missing, though its task was not killed"
done

# The README's way back: task 2 alone again, then the join without its sbatch line.
grep -o 'sbatch --wait --array=K letters.sbatch' "$readme" >"$tmp/again" ||
  fail "the README does not say how to run a task again"
substitute "$tmp/again" '--array=K ' '--array=2 --cpus-per-task=1 ' 1
mv "$tmp/bin/tarv-gen.real" "$tmp/bin/tarv-gen"
sed 1d "$tmp/join" >>"$tmp/again"
start=$(now_ms)
(cd "$tmp/work" && PATH=$tmp/bin:$PATH in_cluster timeout 180 bash "$tmp/again") >"$tmp/out" 2>&1 ||
  { cat "$tmp/out"; fail "running task 2 again and joining failed"; }
note "task 2 again and the join took $(since "$start")"
cmp "$tmp/work/letters.txt" "$tmp/local.txt" ||
  fail "with task 2 run again, the joined shards differ from one local run"
echo "PASS: the README's Slurm job array gives one local run's bytes, its join refuses a killed task's shard, and the task run again completes it"
