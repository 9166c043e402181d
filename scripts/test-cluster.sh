#!/usr/bin/env bash
# Runs vokt-eval past one machine the two ways the README shows, with the
# README's own commands: GNU parallel (on this machine, `-S 2/:`) and a Slurm
# array job (on a one-node cluster that this script starts with a
# configuration of its own). Each runs a small corpus through the scripted
# engine in 3 shards and merges them; every item of the manifest must be
# counted exactly once, in the shards and in the merged summary. Each is then
# run again, with one shard's last result taken away, as a run stopped short
# leaves it: every shard must go on with its results file, not refuse it.
#
# The commands are cut out of README.md (scripts/lib/readme.sh). Only the
# parallel block's first line, which names the hosts and the shared folder,
# is replaced.
#
# The cluster is munged, slurmctld and slurmd, started as this script's own
# children with their own key, socket, ports, state and logs in a scratch
# folder, so that a munged or a Slurm already on the machine is neither used
# nor disturbed; they are stopped by their pids however the script ends. It
# needs root (slurmd runs jobs as their user, munged runs as munge). When it
# cannot have root, or the cluster does not come up, the Slurm half is
# skipped with the reason; under CI=true either is a failure instead.
#
#   VOKT_CLUSTER_BUILD_DIR  the build tree (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build.sh
source scripts/lib/readme.sh

build=${VOKT_CLUSTER_BUILD_DIR:-build/default}
bash scripts/install-deps.sh core cluster
configure_build "$build"
cmake --build "$build" --target vokt-eval scripted_engine -j "$(nproc)" >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d /tmp/vokt-cluster.XXXXXX)
chmod 755 "$work"  # munged, running as munge, reaches its folder through it
daemons=()
cleanup() {
  local status=$? pid i jobs
  # A job left by a failure is cancelled first, so that no task of it runs on
  # once its slurmd is gone; SLURM_CONF keeps this to the test's own cluster.
  if [ -n "${SLURM_CONF:-}" ] && [ ${#daemons[@]} -gt 1 ]; then
    jobs=$(timeout 10 squeue -h -o %A 2>/dev/null || true)
    [ -z "$jobs" ] || timeout 10 scancel $jobs 2>/dev/null || true
  fi
  # Last started, first stopped: slurmd, slurmctld, then munged.
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    pid=${daemons[i]}
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do running "$pid" || break; sleep 0.1; done
    running "$pid" && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
# A child that has ended but is not yet reaped still answers kill -0.
running() { [ -r "/proc/$1/status" ] && ! grep -qs '^State:[[:space:]]*Z' "/proc/$1/status"; }

fail() { echo "test-cluster: $*" >&2; exit 1; }

block() { readme_block test-cluster.sh "$1"; }

# The corpus: Assess and Recog items on empty wave files (the scripted engine
# reads none), a blank and a comment line that are no items, two tags.
corpus() {
  local dir=$1 i
  mkdir -p "$dir/wav"
  printf 'operation\taudio\ttext\texpected\tvoice\n\n# a comment, no item\n' >"$dir/manifest.tsv"
  : >"$dir/list.txt"
  for i in $(seq 1 8); do
    : >"$dir/wav/r$i.wav"
    printf 'r%d\n' "$i" >>"$dir/list.txt"
    printf 'Assess\twav/r%d.wav\tHello world\texact\tv%d\n' "$i" $((i % 2)) >>"$dir/manifest.tsv"
    printf 'Recog\twav/r%d.wav\tlist.txt\tr%d\tv%d\n' "$i" "$i" $((i % 2)) >>"$dir/manifest.tsv"
  done
}
# The manifest lines that hold items, one a line.
item_lines() { awk -F'\t' 'NR > 1 && $0 != "" && $0 !~ /^#/ { print NR }' "$1/manifest.tsv"; }

# check_once HOW DIR OUTPUT: the shards' results hold each item of the
# manifest once, every item ran, and the merge, the last summary in OUTPUT,
# counts them all.
check_once() {
  local how=$1 dir=$2 output=$3 expected got dup items
  expected=$(item_lines "$dir")
  items=$(wc -l <<<"$expected")
  shopt -s nullglob
  local shards=("$dir"/shard-*.jsonl)
  shopt -u nullglob
  [ ${#shards[@]} -eq 3 ] || fail "$how: ${#shards[@]} shard files, not 3: ${shards[*]}"
  got=$(cat "${shards[@]}" | sed -n 's/^{"line":\([0-9]*\),.*/\1/p' | sort -n)
  dup=$(uniq -d <<<"$got")
  [ -z "$dup" ] || fail "$how: items run in more than one shard, by manifest line: $(echo $dup)"
  [ "$got" = "$expected" ] ||
    fail "$how: the shards ran the manifest lines $(echo $got), not $(echo $expected)"
  [ "$(cat "${shards[@]}" | grep -c '"status":"ok"')" -eq "$items" ] ||
    fail "$how: not every item succeeded:"$'\n'"$(cat "${shards[@]}")"
  got=$(grep '^Items: ' <<<"$output" | tail -n 1)
  [ "$got" = "Items: $items (Assess $((items / 2)), Recog $((items / 2)))" ] ||
    fail "$how: the merge counted \"$got\" where the manifest has $items items:"$'\n'"$output"
  grep -q "^Recog accuracy: 100.0% ($((items / 2)) of $((items / 2)) matched)" <<<"$output" ||
    fail "$how: the merge's Recog accuracy is not over each item once:"$'\n'"$output"
}

# Both forms run the programs as the README names them, from PATH, with the
# build tree's registration of the scripted engine.
export PATH="$build:$PATH"
export COMRT_REGISTRY=$build/scripted.registry
export SCRIPTED_ENGINE_SCORE=50 SCRIPTED_ENGINE_SENTENCE_FROM_WAVE=1

# cut_last_result HOW DIR: takes shard 2's last result away, as a run
# stopped before that item ended leaves the file, so that the next run of the
# same commands has that item to make and the others to keep.
cut_last_result() {
  local file=$2/shard-2.jsonl
  [ "$(wc -l <"$file")" -ge 2 ] || fail "$1: shard 2 holds fewer than 2 results:"$'\n'"$(cat "$file")"
  sed -i '$d' "$file"
}

# --- GNU parallel, two job slots on this machine --------------------------
started=$SECONDS
commands=$(block parallel)
[[ $(head -n 1 <<<"$commands") == hosts=* ]] ||
  fail "the README's parallel block does not start with the line hosts=... corpus=..."
corpus "$work/parallel"
commands="hosts=2/: corpus=$work/parallel"$'\n'"$(tail -n +2 <<<"$commands")"
output=$(cd / && bash -euo pipefail -c "$commands" 2>&1) ||
  fail "the README's parallel commands failed:"$'\n'"$output"
check_once "GNU parallel" "$work/parallel" "$output"
[ -s "$work/parallel/all.html" ] || fail "GNU parallel: the merge wrote no report all.html"
echo "-- test-cluster: GNU parallel, 3 shards and merge: each item once ($((SECONDS - started)) s)"
# The same commands again, after shard 2 stopped short of its last item:
# every shard goes on with its results file, none is refused.
started=$SECONDS
cut_last_result "GNU parallel, run again" "$work/parallel"
output=$(cd / && bash -euo pipefail -c "$commands" 2>&1) ||
  fail "the README's parallel commands, run again, failed:"$'\n'"$output"
check_once "GNU parallel, run again" "$work/parallel" "$output"
echo "-- test-cluster: GNU parallel run again: each shard went on, each item once ($((SECONDS - started)) s)"

# --- Slurm, an array job on a cluster of this one machine ------------------
started=$SECONDS
skip() {
  if [ "${CI:-}" = true ]; then
    fail "$1 (CI=true: not skipped)"
  fi
  echo "-- test-cluster: Slurm skipped: $1"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "the one-node cluster needs root"
export PATH="$PATH:/usr/sbin"
for tool in munged munge unmunge slurmctld slurmd sbatch sinfo sdiag squeue setpriv ss; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh cluster)"
done
getent passwd munge >/dev/null || skip "there is no user munge (the munge package makes it)"

m=$work/munge s=$work/slurm
mkdir -p "$m" "$s/state" "$s/spool"
head -c 1024 /dev/urandom >"$m/munge.key"
chmod 400 "$m/munge.key"
chown -R munge:munge "$m"
# setpriv execs munged itself, so the pid is munged's.
setpriv --reuid=munge --regid=munge --init-groups \
  munged --foreground --socket="$m/socket" --key-file="$m/munge.key" --pid-file="$m/munged.pid" \
  --log-file="$m/munged.log" --seed-file="$m/munged.seed" </dev/null >"$m/stdout.log" 2>&1 &
daemons+=($!)
# Ready when it answers on its socket; not before 10 s have gone by.
for _ in $(seq 100); do
  munge --socket="$m/socket" --no-input 2>/dev/null | unmunge --socket="$m/socket" >/dev/null 2>&1 && break
  running "${daemons[0]}" || break
  sleep 0.1
done
munge --socket="$m/socket" --no-input 2>/dev/null | unmunge --socket="$m/socket" >/dev/null 2>&1 ||
  skip "munged did not start: $(cat "$m/stdout.log" "$m/munged.log" 2>/dev/null | tail -n 5)"

# Two ports free on this machine, so that a Slurm already here is left alone.
port=$((20000 + RANDOM % 20000))
while ss -Hltn "( sport = :$port or sport = :$((port + 1)) )" | grep -q .; do port=$((port + 2)); done
host=$(hostname -s)
# Addresses as well as the name, for a machine that cannot resolve its own.
export SLURM_CONF=$s/slurm.conf
# Batch jobs are scheduled at once (batch_sched_delay), and sbatch --wait,
# which polls more and more seldom while polls stay well under MinJobAge,
# keeps to every 2 s: the array's tasks take a fraction of that.
cat >"$SLURM_CONF" <<CONF
ClusterName=voktcluster
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$m/socket
CredType=cred/munge
MpiDefault=none
StateSaveLocation=$s/state
SlurmdSpoolDir=$s/spool
SlurmctldPidFile=$s/slurmctld.pid
SlurmdPidFile=$s/slurmd.pid
SlurmctldLogFile=$s/slurmctld.log
SlurmdLogFile=$s/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/backfill
SchedulerParameters=batch_sched_delay=0
MinJobAge=4
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -f "$SLURM_CONF" </dev/null >"$s/slurmctld.stdout" 2>&1 &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" </dev/null >"$s/slurmd.stdout" 2>&1 &
daemons+=($!)
# Up when the node is idle and the controller has been through its first
# scheduling cycle (a job submitted before that waits for sbatch's next poll,
# some 10 s); not before 30 s have gone by.
state=""
for _ in $(seq 300); do
  state=$(sinfo -h -n "$host" -o %T 2>/dev/null || true)
  [ "$state" = idle ] && [ "$(sdiag 2>/dev/null | awk '/^Main schedule/ { m = 1 } m && /Total cycles:/ { print $3; exit }')" -gt 0 ] 2>/dev/null && break
  running "${daemons[1]}" && running "${daemons[2]}" || break
  sleep 0.1
done
[ "$state" = idle ] ||
  skip "the one-node cluster did not come up (node: ${state:-no answer}):
$(tail -n 5 "$s/slurmctld.log" "$s/slurmd.log" "$s/slurmctld.stdout" "$s/slurmd.stdout" 2>/dev/null)"
echo "-- test-cluster: one-node Slurm cluster up ($((SECONDS - started)) s)"

corpus "$work/slurm-corpus"
block slurm-job >"$work/slurm-corpus/shards.sh"
commands=$(block slurm-run)
# A job that never ends ends the run: the bound is far above the 2 s it takes.
output=$(cd "$work/slurm-corpus" && timeout 120 bash -euo pipefail -c "$commands" 2>&1) ||
  fail "the README's Slurm commands failed:"$'\n'"$output"$'\n'"$(tail -n 20 "$work"/slurm-corpus/slurm-*.out 2>/dev/null)"
check_once "Slurm" "$work/slurm-corpus" "$output"
echo "-- test-cluster: Slurm array job, 3 shards and merge: each item once ($((SECONDS - started)) s)"
# The job again, after task 2 stopped short of its last item: each task,
# run a second time, goes on with its results file, and task 2 makes the
# item that it had not.
started=$SECONDS
cut_last_result "Slurm, run again" "$work/slurm-corpus"
rm -f "$work"/slurm-corpus/slurm-*.out
output=$(cd "$work/slurm-corpus" && timeout 120 bash -euo pipefail -c "$commands" 2>&1) ||
  fail "the README's Slurm commands, run again, failed:"$'\n'"$output"$'\n'"$(tail -n 20 "$work"/slurm-corpus/slurm-*.out 2>/dev/null)"
check_once "Slurm, run again" "$work/slurm-corpus" "$output"
echo "-- test-cluster: Slurm array job run again: each task went on, each item once ($((SECONDS - started)) s)"
