#!/usr/bin/env bash
# The soak run, over the real network: six to twenty nodes, each with a binkd daemon of its own
# on a loopback port (127.0.0.1 only), send files to each other with parlowen -s and stage files
# with parlowen -p over faked days, while the run injects faults:
#
#   - kills (SIGKILL or SIGTERM, after a random short delay) of parlowen -r, parlowen -p,
#     recvzip.exe -i and polling binkd sessions (binkd -p -P ADDRESS), and of the last step of
#     a staged transfer (the -r at the sender on the day its rejoin header is due);
#   - files of one name sent to one node by several nodes on the same day (C<node><k>.DAT);
#   - duplicates and stale parts dropped into a node's inbound or NSV directory: a part of an
#     earlier transfer of the same name, a part of another transfer renamed, a copy of a right
#     part with one byte changed, and an exact duplicate of a right part;
#   - one node's disk full for a few days: that node's whole directory is a small tmpfs mount
#     (in a mount namespace of the run's own, so nothing outlives it) that a filler file fills;
#     where nothing can be mounted, the node's parlowen and recvzip.exe runs that the soak starts
#     run under a file size limit (prlimit, as ulimit -f) for those days instead (binkd and the
#     hook are left alone: their logs grow), and the summary says so.
#
# Each day (faketime; every parlowen, hook and recvzip run sees the day, binkd's own clock is
# left alone) the nodes send, poll each other (the pairs with something queued between them),
# run the hook after each session (binkd's exec) and once a day as cron does, and the operator
# of each node takes joined files away out of the NSV directory and checks them against the
# source (SHA-256). Then a quiet phase without faults
# polls and runs -r, bounded, until nothing is on its way. At the end, for every file sent:
#
#   joined   joined exactly once at its destination, byte-identical;
#   wrong    a file under a sent name at the destination that differs from the source (the worst
#            outcome; any wrong file fails the run);
#   twice    a correct file joined a second time (fails the run);
#   stuck    every transfer not joined at the end (fails the run), listed with the reason
#            parlowen-status gives at the destination (or, for a staged transfer that has not
#            sent everything, at the sender), if any: nothing may wait for an operator;
#   lost     those of the stuck that no report names (a transfer whose only join gave a wrong
#            file among them, unless its right file comes later).
#
# A -s that fails is sent again the next day (up to three times), as an operator who was told
# would; a -p that did not set up is set up again. The full disk lasts two days and a send is
# tried on three or four, so a send that fails for good was refused by something that stays: it
# is stuck too (the figure "sends failed" among them), and what it left must be reported. A
# drop into an inbound under the name of a piece on its way can make binkd skip the right piece
# as one it has ("already have": same name and size), and the sender lets it go: that transfer
# the soak itself destroyed, and it is counted apart ("destroyed by the soak's drops"), not as
# stuck. Every other transfer must end joined.
#
# And every file left in a node's NSV directory, inbound, temporary inbound, outbound, spool,
# and Parlowen's own files in the directory it runs in, must be named by parlowen-status at that
# node (a part counts when its header is reported); netmail packets (*.pkt) in the inbound are
# the tosser's, and the record and data of a partly received file (*.hr, *.dt) in the temporary
# inbound binkd's. Anything else is "unreported" and fails the run.
#
#   bash scripts/soak.sh [--seed N] [--size small|medium|large|N] [--time SECONDS] [--nodes N]
#                        [--bin DIR] [--keep] [--no-mount] [--told-passes] [--help]
#
# The options (--help prints the lines that begin "#|"):
#| --seed N        every random choice (default: the process id)
#| --size S        files each node sends: small 3, medium 8, large 20, or a number (default small)
#| --time SECONDS  the bound of the whole run (default 600, at least 30): the fault phase ends at
#|                 about half of it, the quiet phase at the bound, and the checks come after
#| --nodes N       the nodes of the network, 6 to 20 (default 6)
#| --bin DIR       the built programs (default build/bin)
#| --keep          keep the work directory also when the run passes (it is always kept when the
#|                 run fails, and the last line says where)
#| --no-mount      the file size limit for the full disk even where a tmpfs could be mounted
#| --told-passes   a stuck transfer that the operator is told of (parlowen-status names it with
#|                 its fix, or its send failed with its reason on the console and a non-zero exit
#|                 status) is listed but does not fail the run; lost and unreported still do (the
#|                 bar of the test suite's short run, whose bound on a busy machine can end before
#|                 every retry and request has had its day)
#| --help          these lines
#
# The last line is the summary of figures. Exit status 0 only with no wrong file, no file
# joined twice, none stuck (nor lost; with --told-passes, none lost) and nothing unreported; 1 otherwise; 2 for a wrong
# option; 77 when binkd, faketime or another program it needs is missing (the test suite's
# "skipped").
# Every command runs with a time limit; every binkd started here is stopped at the end, however
# the run ends.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
source_dir=$(pwd)

seed=$$ size=small time_bound=600 node_count=6 bin="$source_dir/build/bin" keep=0 no_mount=0 told_passes=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seed) seed=${2:-}; shift ;;
    --size) size=${2:-}; shift ;;
    --time) time_bound=${2:-}; shift ;;
    --nodes) node_count=${2:-}; shift ;;
    --bin) bin=${2:-}; shift ;;
    --keep) keep=1 ;;
    --no-mount) no_mount=1 ;;
    --told-passes) told_passes=1 ;;
    --help | -h)
      echo "usage: bash scripts/soak.sh [OPTION]..."
      sed -n 's/^#| /  /p' "$0"
      exit 0
      ;;
    *) echo "soak: unknown option $1 (--help lists them)" >&2; exit 2 ;;
  esac
  shift
done
case "$size" in
  small) files_per_node=3 ;;
  medium) files_per_node=8 ;;
  large) files_per_node=20 ;;
  '' | *[!0-9]*) echo "soak: --size is small, medium, large or a number, not \"$size\"" >&2; exit 2 ;;
  *) files_per_node=$size ;;
esac
for number in "$seed" "$time_bound" "$node_count"; do
  case "$number" in '' | *[!0-9]*) echo "soak: \"$number\" is not a number" >&2; exit 2 ;; esac
done
{ [ "$node_count" -ge 6 ] && [ "$node_count" -le 20 ]; } || { echo "soak: --nodes is 6 to 20" >&2; exit 2; }
[ "$time_bound" -ge 30 ] || { echo "soak: --time is at least 30 seconds" >&2; exit 2; }
bin=$(cd "$bin" 2>/dev/null && pwd) || { echo "soak: no directory $bin (build first, or --bin)" >&2; exit 2; }
# parlowen links the C library in, which libfaketime cannot reach: the days are moved for the
# dated build beside it (dated/: the same parlowen with the shared C library, links to the rest).
[ -x "$bin/dated/parlowen" ] && bin="$bin/dated"
for program in parlowen parlowen-status recvzip.exe split.exe doscmd; do
  [ -x "$bin/$program" ] || { echo "soak: $bin/$program is missing (build first)" >&2; exit 2; }
done
PATH="$PATH:/usr/sbin"
for tool in binkd faketime flock timeout setsid sha256sum awk df cmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "soak: SKIP: the program '$tool' is not installed" >&2; exit 77; }
done
binkd=$(command -v binkd)
# The days are moved by preloading libfaketime itself, not through the faketime wrapper: the
# wrapper keeps a named semaphore per process id in /dev/shm, and one that a killed run left makes
# a later run that gets the same process id fail at its start ("sem_open: File exists").
faketime_lib=''
for candidate in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
  /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  [ -f "$candidate" ] && { faketime_lib=$candidate; break; }
done
[ -n "$faketime_lib" ] || { echo "soak: SKIP: libfaketime is not installed" >&2; exit 77; }
hook="$source_dir/scripts/parlowen-binkd-hook"

# The full disk wants a mount of its own: run the whole soak in a private mount namespace when
# that is possible, so the mount goes with the run's last process, however the run ends.
if [ -z "${PARLOWEN_SOAK_NAMESPACE:-}" ] && [ "$no_mount" = 0 ] && command -v unshare >/dev/null 2>&1 &&
  unshare -m --propagation private true 2>/dev/null; then
  again=(--seed "$seed" --size "$size" --time "$time_bound" --nodes "$node_count" --bin "$bin")
  [ "$keep" = 1 ] && again+=(--keep)
  [ "$told_passes" = 1 ] && again+=(--told-passes)
  PARLOWEN_SOAK_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "${again[@]}"
fi

RANDOM=$seed
started=$SECONDS
fault_end=$((time_bound / 2))
quiet_end=$((time_bound * 17 / 20))
part_size=30720

work=$(mktemp -d "${TMPDIR:-/tmp}/parlowen-soak.XXXXXX") || exit 1
mkdir -p "$work"/{logs,src,taken,wrong,drops}
drives="C=/;D=$work"
comspec="$bin/doscmd"
if [ ${#comspec} -gt 79 ]; then
  drives="$drives;E=$bin"
  comspec='E:\DOSCMD'
fi
faults="$work/faults.log"
: >"$faults"
events="$work/events.log"
: >"$events"
say() { printf 'soak: %s\n' "$*"; }
note() { printf '%s day %s: %s\n' "$(date +%T)" "${day_number:-0}" "$*" >>"$events"; }

# ---- Stopping everything, however the run ends ----

# shellcheck source=scripts/loopback.sh
. "$source_dir/scripts/loopback.sh"
mounted=''
# Notes the process group of PID (its leader) in the file groups, with the leader's start time.
note_group() { echo "$1 $(process_start "$1")" >>"$work/groups"; }
# Kills the noted groups whose leader is still the process noted: a number the system has given
# to another process since (the group of a compiler that ninja started, say) is left alone.
kill_noted_groups() {
  local pid start
  [ -f "$work/groups" ] || return 0
  while read -r pid start; do
    group_is_ours "$pid" "$start" && kill -KILL -- "-$pid" 2>/dev/null
  done <"$work/groups"
}
stop_all() {
  local pid
  stop_daemons
  # Every run this script started in a process group of its own, then its own helpers.
  kill_noted_groups
  for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  unmount_disk
}
# The full node's mount goes; what it holds is kept in its place (the filler left out).
unmount_disk() {
  [ -n "$mounted" ] || return 0
  rm -f "$mounted/.soak-filler"
  mkdir -p "$work/.disk" && cp -a "$mounted/." "$work/.disk/" 2>/dev/null
  umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null
  cp -a "$work/.disk/." "$mounted/" 2>/dev/null && rm -rf "$work/.disk"
  mounted=''
}
trap stop_all EXIT
trap 'say "interrupted (INT) in $BASHPID of $$; the work directory is kept in $work"; exit 130' INT
trap 'say "interrupted (TERM) in $BASHPID of $$; the work directory is kept in $work"; exit 130' TERM

# ---- The nodes ----

nodes=()
for ((n = 1; n <= node_count; n++)); do nodes+=("$n"); done
full_node=${nodes[$((RANDOM % node_count))]}

declare -A port
for n in "${nodes[@]}"; do
  port[$n]=$(free_port "${port[@]}") || { say "FAIL: no free loopback port"; exit 1; }
done

# The full disk: the node's whole directory on a small tmpfs (so its inbound, temporary
# inbound, NSV directory, outbound and spool all fill together), or a file size limit.
disk_mode='ulimit'
disk_bytes=$((8 * 1024 * 1024))
mkdir -p "$work/n$full_node"
if [ "$no_mount" = 0 ] && [ -n "${PARLOWEN_SOAK_NAMESPACE:-}" ] &&
  mount -t tmpfs -o "size=$disk_bytes,mode=0755" soak-disk "$work/n$full_node" 2>/dev/null; then
  disk_mode=tmpfs
  mounted="$work/n$full_node"
fi

# The day's date, read by every hook run (binkd's exec runs the wrapper).
day_file="$work/DAY"
hook_wrapper="$work/hook-at-day"
cat >"$hook_wrapper" <<EOF
#!/bin/bash
# The node's hook on the soak's day.
exec env LD_PRELOAD="$faketime_lib" FAKETIME="@\$(cat "$day_file") 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
  "$hook" "$work/n\$1/hook.conf"
EOF
chmod +x "$hook_wrapper"

make_node() {
  local n=$1 dir="$work/n$1" other
  mkdir -p "$dir"/{NET,NSV,MAIL,OUTB,IN,INTMP,S} || exit 1
  printf '%s\r\nBINKP\r\nD:\\N%s\\NET\\\r\nD:\\N%s\\NSV\\\r\nD:\\N%s\\MAIL\\\r\n' "$n" "$n" "$n" "$n" \
    >"$dir/Recvzip.CFG"
  {
    echo "# Node $n of the soak network"
    echo "address 1:1/$n"
    echo "outbound $dir/OUTB"
    for other in "${nodes[@]}"; do [ "$other" = "$n" ] || echo "node $other 1:1/$other"; done
  } >"$dir/NET/BINKP.CFG"
  {
    echo "domain soaknet $dir/OUTB 1"
    echo "address 1:1/$n@soaknet"
    echo "sysname \"soak node $n\""
    echo "sysop \"Sysop\""
    echo "location \"loopback\""
    echo "nodeinfo 115200,TCP,BINKP"
    echo "iport ${port[$n]}"
    echo "pid-file $dir/binkd.pid"
    echo "log $dir/binkd.log"
    echo "loglevel 4"
    echo "conlog 0"
    echo "inbound $dir/IN"
    echo "inbound-nonsecure $dir/IN"
    echo "temp-inbound $dir/INTMP"
    echo "kill-old-bsy 15"
    echo "hold-skipped 1"
    echo "exec \"$hook_wrapper $n\" *"
    for other in "${nodes[@]}"; do
      [ "$other" = "$n" ] || echo "node 1:1/$other@soaknet 127.0.0.1:${port[$other]} soak-secret"
    done
  } >"$dir/binkd.cfg"
  cat >"$dir/hook.conf" <<EOF
PARLOWEN_BIN=$bin
NODE_DIR=$dir
INBOUND=$dir/IN
RECVZIP='D:\\N$n\\Recvzip.CFG'
WWIV_NET=0
PARLOWEN_DRIVES='$drives'
LOG=$dir/hook.log
LOCK_WAIT=20
EOF
}
for n in "${nodes[@]}"; do make_node "$n"; done

base_env=(env -i HOME="$work" TZ=UTC LC_ALL=C PATH="$bin:/usr/bin:/bin:/usr/sbin" COMSPEC="$comspec"
  PARLOWEN_DRIVES="$drives" WWIV_NET=0 PARLOWEN_LOCK_WAIT=20)
declare -A size_limit

start_daemon() {
  local n=$1
  (cd "$work/n$n" && exec setsid "${base_env[@]}" "$binkd" -s "$work/n$n/binkd.cfg") \
    >"$work/n$n/daemon.out" 2>&1 </dev/null &
  note_daemon "$!"
  note_group "$!"
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/${port[$n]}") 2>/dev/null && return 0
    sleep 0.1
  done
  say "FAIL: binkd of node $n does not listen on port ${port[$n]}: $(cat "$work/n$n/daemon.out")"
  exit 1
}
# A keeper in a session of its own stops the daemons and every run of the soak (their process
# groups, in the file groups) within a second should the soak itself be killed with SIGKILL,
# which no trap sees (a test driver's time limit); at the soak's own end stop_all ends it.
# shellcheck disable=SC2016
setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
  while read -r group start; do
    [ -n "$start" ] && [ "$(awk "{ sub(/.*\\) /, \"\"); print \$20 }" "/proc/$group/stat" 2>/dev/null)" = "$start" ] &&
      kill -KILL -- "-$group" 2>/dev/null
  done <"$2/groups"' keeper "$$" "$work" \
  </dev/null >/dev/null 2>&1 &
day_number=0
day_of() { date -u -d "2027-03-01 +$1 days" +%F; }
day_of 0 >"$day_file"
for n in "${nodes[@]}"; do start_daemon "$n"; done
say "seed $seed, size $size ($files_per_node files a node), $node_count nodes, bound $time_bound s, in $work"
say "binkd daemons on 127.0.0.1 ports ${port[*]}; node $full_node's disk fills for a while ($disk_mode)"
[ "$disk_mode" = ulimit ] && say "no tmpfs could be mounted: node $full_node's full disk is a file size limit (prlimit)"

# ---- Runs ----

# A bounded run in a process group of its own: bounded LIMIT LOG DIR COMMAND...; its pid in $!.
bounded() {
  local limit=$1 log=$2 dir=$3
  shift 3
  (cd "$dir" && exec setsid timeout -k 5 "$limit" "$@") >>"$log" 2>&1 </dev/null &
  note_group "$!"
}
# A run that a fault may end: killable KIND DELAY LIMIT LOG DIR COMMAND... DELAY is seconds
# ("0.137"), or "-" for no kill. Writes "kill KIND SIGNAL" to the fault log when the signal
# reached a running group, "missed KIND" when the run had ended already. Exit status: the run's.
killable() {
  local kind=$1 delay=$2 limit=$3 log=$4 dir=$5 pid status signal start
  shift 5
  bounded "$limit" "$log" "$dir" "$@"
  pid=$!
  start=$(process_start "$pid")
  if [ "$delay" != - ]; then
    sleep "$delay"
    signal=KILL
    [ $((RANDOM % 2)) = 0 ] && signal=TERM
    # (Only while the group is the run's: bash reaps an ended run at once, and its number may
    # have gone to another process since.)
    if group_is_ours "$pid" "$start" && kill -"$signal" -- "-$pid" 2>/dev/null; then
      echo "kill $kind $signal" >>"$faults"
    else
      echo "missed $kind" >>"$faults"
    fi
  fi
  wait "$pid" 2>/dev/null  # (no "Killed" line from the shell: the kill is the fault log's)
  status=$?
  return "$status"
}
random_delay() { printf '0.%03d' $((RANDOM % ${1:-400})); }
maybe_kill() { if [ $((RANDOM % 100)) -lt "$1" ]; then random_delay "${2:-400}"; else echo -; fi; }

# Whether anything is queued between nodes A and B, either way: a flow file that names
# something, or netmail, in A's outbound for B (binkd's names: net and node in hex) or in B's
# for A. Only such pairs are polled: with twenty nodes, every pair every day would be 380 polls.
queued_between() {
  local a=$1 b=$2 file
  for file in "$work/n$a/OUTB/$(printf '0001%04x' "$b")".* "$work/n$b/OUTB/$(printf '0001%04x' "$a")".*; do
    case "$file" in
      *.?lo) [ -s "$file" ] && return 0 ;;
      *.?ut) [ -e "$file" ] && return 0 ;;
    esac
  done
  return 1
}
# binkd -p -P: node FROM calls node TO, one session; DELAY as for killable.
poll() {
  local from=$1 to=$2 delay=$3
  killable poll "$delay" 30 "$work/n$from/poll.out" "$work/n$from" \
    "$node_runner" "$work/n$from.env" "$binkd" -p -P "1:1/$to@soaknet" "$work/n$from/binkd.cfg"
}
# A program with the node's environment (and its file size limit, while its disk is "full"):
# a small script, so that flock, setsid and timeout can start it.
node_runner="$work/node-run"
cat >"$node_runner" <<'EOF'
#!/bin/bash
# node-run ENVFILE [at-day] PROGRAM WORDS...: a program with the node's environment.
. "$1" || exit 1
shift
day=''
if [ "$1" = at-day ]; then
  day=$(cat "$DAY_FILE")
  shift
fi
# (The limit is for Parlowen's and recvzip.exe's files: binkd and the hook write logs that grow.)
case "$1" in
  parlowen | recvzip.exe) [ -n "$SIZE_LIMIT" ] && set -- prlimit --fsize="$SIZE_LIMIT" -- "$@" ;;
esac
[ -n "$day" ] && set -- env LD_PRELOAD="$FAKETIME_LIB" FAKETIME="@$day 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 "$@"
exec env -i HOME="$HOME_DIR" TZ=UTC LC_ALL=C PATH="$BIN:/usr/bin:/bin:/usr/sbin" COMSPEC="$COMSPEC_VALUE" \
  PARLOWEN_DRIVES="$DRIVES" WWIV_NET=0 PARLOWEN_LOCK_WAIT=20 RECVZIP="$RECVZIP_VALUE" "$@"
EOF
chmod +x "$node_runner"
write_node_env() {
  local n=$1
  cat >"$work/n$n.env" <<EOF
HOME_DIR='$work'
BIN='$bin'
COMSPEC_VALUE='$comspec'
DRIVES='$drives'
DAY_FILE='$day_file'
FAKETIME_LIB='$faketime_lib'
RECVZIP_VALUE='D:\\N$n\\Recvzip.CFG'
SIZE_LIMIT='${size_limit[$n]:-}'
EOF
}
for n in "${nodes[@]}"; do write_node_env "$n"; done
# What the hook does, in two runs of their own that a fault may end, under the node's lock.
move_in() {
  local n=$1 delay=$2
  killable recvzip-i "$delay" 60 "$work/n$n/runs.log" "$work/n$n" \
    flock -w 20 "$work/n$n/.parlowen.lock" "$node_runner" "$work/n$n.env" recvzip.exe -i "$work/n$n/IN"
}
receive() {
  local n=$1 delay=$2
  killable parlowen-r "$delay" 60 "$work/n$n/runs.log" "$work/n$n" \
    flock -w 20 "$work/n$n/.parlowen.lock" "$node_runner" "$work/n$n.env" at-day parlowen -r
}
# The hook as cron runs it once a day (the daily step of a staged transfer).
daily() {
  local n=$1
  bounded 60 "$work/n$n/runs.log" "$work/n$n" "$node_runner" "$work/n$n.env" at-day "$hook" "$work/n$n/hook.conf"
  wait $!
}

# ---- Transfers ----

# Every transfer: id, kind (s or p), from, to, name, size, sha, source copy, state. States:
# sent (on its way), joined, failed (the sender was told: nothing to expect, but what it left
# must be reported), setup (a -p being set up).
declare -A t_kind t_from t_to t_name t_size t_sha t_state t_wrong t_twice
transfer_ids=()
next_id=0
sha_of() { sha256sum "$1" | cut -d' ' -f1; }

# A name free for a new transfer from FROM to TO of the kind: S<from><to><k>.DAT or P... with
# the nodes in two digits each (so S01112 is 1 to 11, S11012 11 to 1), or C<to><k>.DAT for the
# same-name sends of several nodes (FROM "-"); the lowest k whose last transfer of that name to
# TO has been joined, so names come back often.
free_name() {
  local kind=$1 from=$2 to=$3 k id busy name
  for k in 0 1 2; do
    if [ "$kind" = c ]; then
      name=$(printf 'C%02d%d.DAT' "$to" "$k")
    else
      name=$(printf '%s%02d%02d%d.DAT' "${kind^^}" "$from" "$to" "$k")
    fi
    busy=0
    for id in "${transfer_ids[@]}"; do
      if [ "${t_to[$id]}" = "$to" ] && [ "${t_name[$id]}" = "$name" ] && [ "${t_state[$id]}" != joined ]; then
        busy=1
        break
      fi
    done
    [ "$busy" = 0 ] && { echo "$name"; return 0; }
  done
  return 1
}
# Partners: each node sends to the three nodes after it in the ring.
partner_of() {
  local from=$1
  echo $(((from - 1 + 1 + RANDOM % 3) % node_count + 1))
}
# new_transfer KIND FROM TO NAME SIZE: the new transfer's id in $id.
new_transfer() {
  local kind=$1 from=$2 to=$3 name=$4 size=$5
  id=$next_id
  next_id=$((next_id + 1))
  transfer_ids+=("$id")
  t_kind[$id]=$kind t_from[$id]=$from t_to[$id]=$to t_name[$id]=$name t_size[$id]=$size
  t_state[$id]=setup t_wrong[$id]=0 t_twice[$id]=0
  head -c "$size" /dev/urandom >"$work/src/$id"
  t_sha[$id]=$(sha_of "$work/src/$id")
}
file_size() {
  case $((RANDOM % 8)) in
    0) echo $((part_size * (1 + RANDOM % 3))) ;;  # a part's edge
    1) echo $((1 + RANDOM % part_size)) ;;        # one part
    *) echo $((part_size + 1 + RANDOM % (part_size * 4))) ;;  # 2 to 5 parts
  esac
}

sent_count=0
declare -A staged_busy retry_of
# A whole send: the file in a directory of its own at the sender (one a transfer), parlowen -s;
# the file stays there, as an operator's does, so that the sender can serve a request for a part
# the network lost.
send_whole() {
  local id=$1 from=${t_from[$1]} dir
  dir="$work/n$from/S/$id"
  # The operator's copy first: where the disk is full it may not fit (then no send today).
  if ! { mkdir -p "$dir" && cp "$work/src/$id" "$dir/${t_name[$id]}"; } 2>/dev/null; then
    rm -f "$dir/${t_name[$id]}"
    echo 254 >"$work/logs/s$id.status"
    return
  fi
  bounded 60 "$work/logs/s$id.log" "$dir" "$node_runner" "$work/n$from.env" at-day \
    parlowen -s "${t_to[$id]}" "${t_name[$id]}"
  wait $!
  echo $? >"$work/logs/s$id.status"
}
# A staged send, from the node's directory, where its daily runs run; a fault may kill it.
stage() {
  local id=$1 from=${t_from[$1]} delay=$2
  if ! cp "$work/src/$id" "$work/n$from/${t_name[$id]}" 2>/dev/null; then
    rm -f "$work/n$from/${t_name[$id]}"
    echo 254 >"$work/logs/p$id.status"
    return
  fi
  killable parlowen-p "$delay" 60 "$work/logs/p$id.log" "$work/n$from" \
    "$node_runner" "$work/n$from.env" at-day parlowen -p "${t_to[$id]}" "${t_name[$id]}"
  echo $? >"$work/logs/p$id.status"
}
# After the sends of a day: each transfer's state from its run.
settle_sends() {
  local id status from hdr
  for id in "${transfer_ids[@]}"; do
    [ "${t_state[$id]}" = setup ] || continue
    from=${t_from[$id]}
    status=$(cat "$work/logs/${t_kind[$id]}$id.status" 2>/dev/null || echo 255)
    rm -f "$work/logs/${t_kind[$id]}$id.status"
    if [ "${t_kind[$id]}" = s ]; then
      if [ "$status" = 0 ] || grep -qs 'Can not mail the notice' "$work/logs/s$id.log"; then
        # (Only the notice failed: the file itself went out; sending it again would be a second copy.)
        t_state[$id]=sent
        sent_count=$((sent_count + 1))
      elif [ "${retry_of[$id]:-0}" -lt 3 ]; then
        # The operator was told it failed: the same send again on a later day.
        retry_of[$id]=$((${retry_of[$id]:-0} + 1))
        t_state[$id]=retry
        note "-s of ${t_name[$id]} (#$id) from $from failed (status $status), tried again tomorrow"
      else
        t_state[$id]=failed
        note "-s of ${t_name[$id]} (#$id) from $from failed for good"
      fi
    else
      hdr="$work/n$from/NSV/${t_name[$id]%.DAT}.HDR"
      if grep -q 'Normal Program Termination' "$work/logs/p$id.log" 2>/dev/null ||
        { [ -f "$hdr" ] && [ -f "$work/n$from/${t_name[$id]%.DAT}.STG" ]; }; then
        t_state[$id]=sent
        sent_count=$((sent_count + 1))
      elif [ "${retry_of[$id]:-0}" -lt 2 ]; then
        retry_of[$id]=$((${retry_of[$id]:-0} + 1))
        t_state[$id]=retry
        note "-p of ${t_name[$id]} (#$id) at $from did not set up (status $status), set up again tomorrow"
      else
        t_state[$id]=failed
        staged_busy[$from]=''
        note "-p of ${t_name[$id]} (#$id) at $from failed for good"
      fi
    fi
  done
}

# ---- The operator at the destination: takes joined files away and checks them ----

joined_count=0 wrong_count=0 twice_count=0
# The transfer to node N under NAME whose source has the SHA-256 and that is in one of the
# STATES; with SHA "-", the first of that name in those states. Several transfers of one name
# may be on their way to a node at once (from several nodes), so a joined file is told by its
# content.
transfer_of() {
  local n=$1 name=$2 sha=$3 states=" $4 " id
  for id in "${transfer_ids[@]}"; do
    if [ "${t_to[$id]}" = "$n" ] && [ "${t_name[$id]}" = "$name" ] && [[ "$states" == *" ${t_state[$id]} "* ]] &&
      { [ "$sha" = - ] || [ "$sha" = "${t_sha[$id]}" ]; }; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
# collect N: one -r that no fault ends (so a join a kill broke is finished first), then every
# file of a sent name in the NSV directory is checked and taken away.
collect() {
  local n=$1 nsv="$work/n$1/NSV" path name id sha
  exec 8>>"$work/n$n/.parlowen.lock"
  if ! flock -w 30 8; then
    note "collect at $n: the node's lock was busy for 30 s"
    exec 8>&-
    return
  fi
  (cd "$work/n$n" && timeout -k 5 60 "$node_runner" "$work/n$n.env" at-day parlowen -r) \
    >>"$work/n$n/runs.log" 2>&1 </dev/null
  for path in "$nsv"/*; do
    [ -f "$path" ] || continue
    name=$(basename "$path")
    case "${name^^}" in *.HDR | *.0[0-9][0-9]) continue ;; esac
    [[ "$name" =~ ^[SPC][0-9]+\.DAT$ ]] || continue
    sha=$(sha_of "$path")
    # A second copy of a transfer joined before (the network delivered it twice) is "twice",
    # also while a later transfer of that name is on its way.
    if id=$(transfer_of "$n" "$name" "$sha" joined); then
      t_twice[$id]=$((${t_twice[$id]} + 1))
      twice_count=$((twice_count + 1))
      mv "$path" "$work/wrong/$id.twice.$twice_count"
      note "JOINED TWICE at $n: $name (#$id)"
    elif id=$(transfer_of "$n" "$name" "$sha" "sent failed retry setup"); then
      t_state[$id]=joined
      joined_count=$((joined_count + 1))
      mv "$path" "$work/taken/$id"
      note "joined at $n: $name (#$id), right"
    elif id=$(transfer_of "$n" "$name" - "sent failed retry setup"); then
      t_wrong[$id]=$((${t_wrong[$id]} + 1))
      wrong_count=$((wrong_count + 1))
      mv "$path" "$work/wrong/$id.$wrong_count"
      note "WRONG FILE at $n: $name (#$id, ${t_size[$id]} bytes) differs from the source of every transfer of that name on its way (kept as wrong/$id.$wrong_count)"
    else
      wrong_count=$((wrong_count + 1))
      mv "$path" "$work/wrong/unexpected.$n.$name.$wrong_count"
      note "WRONG FILE at $n: $name, which no transfer on its way has (kept as wrong/unexpected.$n.$name.$wrong_count)"
    fi
  done
  flock -u 8
  exec 8>&-
}

# ---- Faults: parts dropped where arrivals land ----

# The bytes of part K of a source file.
part_bytes() { dd if="$1" bs="$part_size" skip="$2" count=1 status=none; }
# Lands a file under NAME in node N's inbound or NSV directory without replacing anything.
land() {
  local file=$1 n=$2 name=$3 where=$4 target
  target="$work/n$n/$where/$name"
  if ln "$file" "$target" 2>/dev/null; then
    rm -f "$file"
    return 0
  fi
  rm -f "$file"
  return 1
}
drop_fault() {
  local candidates=() id kind k other e drop where name full
  for id in "${transfer_ids[@]}"; do
    [ "${t_state[$id]}" = sent ] && [ "${t_size[$id]}" -gt "$part_size" ] && candidates+=("$id")
  done
  [ ${#candidates[@]} -gt 0 ] || return 0
  id=${candidates[$((RANDOM % ${#candidates[@]}))]}
  full=$((${t_size[$id]} / part_size))
  k=$((RANDOM % full))
  name=$(printf '%s.%03d' "${t_name[$id]%.DAT}" "$k")
  drop="$work/drops/$RANDOM.$id"
  kind=$((RANDOM % 4))
  case $kind in
    0)  # a part of an earlier transfer of the same name
      e=''
      for other in "${transfer_ids[@]}"; do
        [ "$other" != "$id" ] && [ "${t_to[$other]}" = "${t_to[$id]}" ] &&
          [ "${t_name[$other]}" = "${t_name[$id]}" ] && [ "${t_size[$other]}" -ge $(((k + 1) * part_size)) ] &&
          e=$other
      done
      if [ -n "$e" ]; then
        part_bytes "$work/src/$e" "$k" >"$drop"
        kind=stale-earlier
      else
        kind=1
      fi
      ;;
  esac
  case $kind in
    1)  # a part of another transfer, renamed
      e=''
      for other in "${transfer_ids[@]}"; do
        [ "$other" != "$id" ] && [ "${t_size[$other]}" -ge $(((k + 1) * part_size)) ] && e=$other
      done
      [ -n "$e" ] || return 0
      part_bytes "$work/src/$e" "$k" >"$drop"
      kind=stale-other
      ;;
    2)  # the right part with one byte changed
      part_bytes "$work/src/$id" "$k" >"$drop"
      printf '%b' "\\x$(printf '%02x' $((RANDOM % 256)))" |
        dd of="$drop" bs=1 seek=$((RANDOM % part_size)) conv=notrunc status=none
      if cmp -s "$drop" <(part_bytes "$work/src/$id" "$k"); then
        printf 'X' | dd of="$drop" bs=1 seek=0 conv=notrunc status=none
        cmp -s "$drop" <(part_bytes "$work/src/$id" "$k") && printf 'Y' | dd of="$drop" bs=1 seek=0 conv=notrunc status=none
      fi
      kind=damaged
      ;;
    3)  # an exact duplicate of the right part
      part_bytes "$work/src/$id" "$k" >"$drop"
      kind=duplicate
      ;;
  esac
  where=IN
  [ $((RANDOM % 5)) -lt 2 ] && where=NSV
  if land "$drop" "${t_to[$id]}" "$name" "$where"; then
    echo "drop $kind $where" >>"$faults"
    [ "$where" = IN ] && echo "${t_to[$id]} $name" >>"$work/dropped-in"
    note "dropped $kind $name (for #$id) into node ${t_to[$id]}'s $where"
  else
    echo "drop-refused $kind $where" >>"$faults"
  fi
}

# ---- The full disk ----

filler="$work/n$full_node/.soak-filler"
disk_full=0
fill_disk() {
  local free leave
  disk_full=1
  echo "disk-full $disk_mode" >>"$faults"
  if [ "$disk_mode" = tmpfs ]; then
    free=$(df --output=avail -B1 "$work/n$full_node" | tail -n 1)
    leave=$((RANDOM % 40000))
    head -c $((free > leave ? free - leave : 0)) /dev/zero >"$filler" 2>/dev/null
    note "node $full_node's disk filled: $(df --output=avail -B1 "$work/n$full_node" | tail -n 1) bytes free"
  else
    size_limit[$full_node]=$((RANDOM % 40000 + 1))
    write_node_env "$full_node"
    note "node $full_node's files are limited to ${size_limit[$full_node]} bytes"
  fi
}
free_disk() {
  [ "$disk_full" = 1 ] || return 0
  disk_full=0
  rm -f "$filler"
  if [ "$disk_mode" = ulimit ]; then
    size_limit[$full_node]=''
    write_node_env "$full_node"
  fi
  note "node $full_node's disk has room again"
}

# ---- Faults: same-name sends, killed last steps ----

# Two or three nodes send a file of one name to one node at once (as NODELIST.ZIP comes from
# several hubs); a send of them that fails is tried again as any other.
same_name_sends() {
  local to name count n senders=()
  to=${nodes[$((RANDOM % node_count))]}
  name=$(free_name c - "$to") || return 0
  count=$((2 + RANDOM % 2))
  while [ ${#senders[@]} -lt "$count" ]; do
    n=${nodes[$((RANDOM % node_count))]}
    [ "$n" = "$to" ] || [[ " ${senders[*]} " == *" $n "* ]] || senders+=("$n")
  done
  for n in "${senders[@]}"; do
    new_transfer s "$n" "$to" "$name" "$(file_size)"
    send_whole "$id" &
    batch+=($!)
  done
  echo "same-name $count" >>"$faults"
  note "$name sent to node $to by nodes ${senders[*]} at once"
}
# The last step of a staged transfer (its rejoin header goes out, its staged header and the
# rejoin header are deleted) in a -r of its own, killed after a short delay, on the day it is
# due (the staged header says every part has gone); the day's hook finishes what it left.
last_step_kills() {
  local n id header size next
  for n in "${nodes[@]}"; do
    id=${staged_busy[$n]:-}
    [ -n "$id" ] || continue
    [ "${t_state[$id]}" = sent ] || continue
    header="$work/n$n/NSV/${t_name[$id]%.DAT}.HDR"
    [ "$(sed -n 1p "$header" 2>/dev/null | tr -d '\r')" = '30k Part Transfer' ] || continue
    size=$(sed -n 3p "$header" | tr -d '\r')
    next=$(sed -n 4p "$header" | tr -d '\r')
    [ "$next" -ge $(((size + part_size - 1) / part_size)) ] 2>/dev/null || continue
    [ $((RANDOM % 3)) = 0 ] && continue
    killable last-step "$(random_delay 60)" 60 "$work/n$n/runs.log" "$work/n$n" \
      flock -w 20 "$work/n$n/.parlowen.lock" "$node_runner" "$work/n$n.env" at-day parlowen -r &
    batch+=($!)
  done
  wait_batch
}

# ---- The fault phase: a day at a time ----

to_send=$((files_per_node * node_count))
started_count=0
fill_day=$((2 + RANDOM % 2))
free_day=$((fill_day + 2))
# The background runs of a step, waited for together (a bare wait would wait for the daemons).
batch=()
wait_batch() {
  [ ${#batch[@]} -gt 0 ] && wait "${batch[@]}"
  batch=()
}
traffic() {  # the day's traffic and faults, all at once
  local a b n i
  for a in "${nodes[@]}"; do
    for b in "${nodes[@]}"; do
      [ "$a" -lt "$b" ] || continue
      [ $((RANDOM % 3)) = 0 ] && continue
      queued_between "$a" "$b" || continue
      if [ $((RANDOM % 2)) = 0 ]; then poll "$a" "$b" "$(maybe_kill 30 300)" & else poll "$b" "$a" "$(maybe_kill 30 300)" & fi
      batch+=($!)
    done
  done
  for n in "${nodes[@]}"; do
    {
      for i in 1 2; do
        move_in "$n" "$(maybe_kill 30 40)"
        receive "$n" "$(maybe_kill 40 120)"
        sleep "$(random_delay 300)"
      done
    } &
    batch+=($!)
  done
  for ((i = 0; i < 2; i++)); do drop_fault; done
  wait_batch
}

say "fault phase: up to $((fault_end)) s"
# A busy flag that a killed binkd left: the operator removes it once it is a little old, as
# binkd's kill-old-bsy does when binkd next talks to that node (else recvzip.exe waits for it).
old_flags() { find "$work"/n*/OUTB -maxdepth 1 \( -name '*.bsy' -o -name '*.csy' \) -mmin -1440 -not -newermt '-20 seconds' -delete 2>/dev/null; }
# Whether process PID has ended: gone, or waiting only to be reaped (a killed session's child,
# where nothing reaps orphans: its state in /proc is Z).
ended() {
  kill -0 "$1" 2>/dev/null || return 0
  [ "$(awk '{ sub(/.*\) /, ""); print substr($0, 1, 1) }' "/proc/$1/stat" 2>/dev/null)" = Z ]
}
# A busy flag whose process has ended (binkd writes its process id into it, and so does
# recvzip.exe) is stale at once. dead_flags WAIT: a process still ending is given up to WAIT
# tenths of a second (once every run is stopped).
dead_flags() {
  local flag pid tries
  for flag in "$work"/n*/OUTB/*.bsy "$work"/n*/OUTB/*.csy; do
    [ -f "$flag" ] || continue
    pid=$(tr -dc '0-9' <"$flag" 2>/dev/null)
    [ -n "$pid" ] || continue
    for ((tries = 0; tries < ${1:-0}; tries++)); do ended "$pid" && break; sleep 0.1; done
    if ended "$pid"; then rm -f "$flag"; fi
  done
}
while [ $((SECONDS - started)) -lt "$fault_end" ]; do
  day_number=$((day_number + 1))
  day_of "$day_number" >"$day_file"
  old_flags
  [ "$day_number" = "$fill_day" ] && fill_disk
  [ "$day_number" = "$free_day" ] && free_disk
  # The operators' sends of the day: retries first, then new files.
  for id in "${transfer_ids[@]}"; do
    if [ "${t_state[$id]}" = retry ]; then
      t_state[$id]=setup
      if [ "${t_kind[$id]}" = s ]; then send_whole "$id" & else stage "$id" - & fi
      batch+=($!)
    fi
  done
  for n in "${nodes[@]}"; do
    [ "$started_count" -lt "$to_send" ] || break
    to=$(partner_of "$n")
    if [ -z "${staged_busy[$n]:-}" ] && [ $((RANDOM % 3)) = 0 ] && name=$(free_name p "$n" "$to"); then
      new_transfer p "$n" "$to" "$name" $((1 + RANDOM % (part_size * 3)))
      staged_busy[$n]=$id
      started_count=$((started_count + 1))
      stage "$id" "$(maybe_kill 40 60)" &
      batch+=($!)
    elif name=$(free_name s "$n" "$to"); then
      new_transfer s "$n" "$to" "$name" "$(file_size)"
      started_count=$((started_count + 1))
      send_whole "$id" &
      batch+=($!)
    fi
  done
  [ $((RANDOM % 2)) = 0 ] && same_name_sends
  wait_batch
  settle_sends
  traffic
  last_step_kills
  for n in "${nodes[@]}"; do
    daily "$n" &
    batch+=($!)
  done
  wait_batch
  for n in "${nodes[@]}"; do collect "$n"; done
  # A staged transfer has ended at its sender when its staged header is gone.
  for n in "${nodes[@]}"; do
    id=${staged_busy[$n]:-}
    [ -n "$id" ] || continue
    [ -f "$work/n$n/NSV/${t_name[$id]%.DAT}.HDR" ] || [ "${t_state[$id]}" = setup ] || [ "${t_state[$id]}" = retry ] ||
      staged_busy[$n]=''
  done
  note "end of day: $started_count started, $sent_count sent, $joined_count joined, $wrong_count wrong"
  if [ "$started_count" -ge "$to_send" ] && [ "$day_number" -gt "$free_day" ]; then
    busy=0
    for n in "${nodes[@]}"; do [ -n "${staged_busy[$n]:-}" ] && busy=1; done
    [ "$busy" = 0 ] && break
  fi
done
free_disk
fault_days=$day_number

# ---- The quiet phase: everything pending delivered, bounded ----

say "quiet phase after $fault_days days: until nothing moves or $quiet_end s"
# Retries the fault phase left, without faults.
for id in "${transfer_ids[@]}"; do
  if [ "${t_state[$id]}" = retry ]; then
    t_state[$id]=setup
    if [ "${t_kind[$id]}" = s ]; then send_whole "$id"; else stage "$id" -; fi
  fi
done
settle_sends
quiet_days=0 still=0 last_picture=''
# At least two quiet days, also when the fault phase ran late; never past the bound.
while { [ "$quiet_days" -lt 2 ] || [ $((SECONDS - started)) -lt "$quiet_end" ]; } &&
  [ $((SECONDS - started)) -lt "$time_bound" ]; do
  day_number=$((day_number + 1))
  quiet_days=$((quiet_days + 1))
  day_of "$day_number" >"$day_file"
  old_flags
  dead_flags
  for a in "${nodes[@]}"; do
    for b in "${nodes[@]}"; do
      [ "$a" -lt "$b" ] || continue
      queued_between "$a" "$b" || continue
      poll "$a" "$b" - &
      batch+=($!)
    done
  done
  wait_batch
  for n in "${nodes[@]}"; do daily "$n"; done
  for a in "${nodes[@]}"; do
    for b in "${nodes[@]}"; do
      [ "$a" -gt "$b" ] || continue
      queued_between "$a" "$b" || continue
      poll "$a" "$b" - &
      batch+=($!)
    done
  done
  wait_batch
  for n in "${nodes[@]}"; do move_in "$n" -; collect "$n"; done
  # Nothing pending when every transfer has ended and no flow file names anything; stop too
  # when six days in a row changed nothing (what is left waits for a reason: a request or a
  # header sent again comes a day or a few days after what it answers).
  waiting=0
  for id in "${transfer_ids[@]}"; do
    [ "${t_state[$id]}" = sent ] && waiting=$((waiting + 1))
  done
  picture="$waiting $(find "$work"/n*/{NSV,IN,OUTB,NET} -type f 2>/dev/null | sort | md5sum)"
  queued=$(find "$work"/n*/OUTB -name '*.flo' -size +0 2>/dev/null | wc -l)
  [ "$waiting" = 0 ] && [ "$queued" = 0 ] && break
  if [ "$picture" = "$last_picture" ]; then still=$((still + 1)); else still=0; fi
  last_picture=$picture
  [ "$still" -ge 6 ] && break
done
note "quiet phase ended after $quiet_days days"
stop_all
# The daemons are gone: a busy flag left now is one binkd's kill-dead-bsy would remove.
dead_flags 50

# ---- The checks ----

problems="$work/problems.txt"
: >"$problems"
problem() { printf '%s\n' "$*" >>"$problems"; }
declare -A status_of
for n in "${nodes[@]}"; do
  (cd "$work/n$n" && timeout -k 5 60 "$node_runner" "$work/n$n.env" at-day parlowen-status) \
    >"$work/n$n/status.txt" 2>&1 </dev/null
  # What parlowen-check names (a copy left in the spool, a stale busy flag) counts as reported.
  (cd "$work/n$n" && timeout -k 5 60 "$node_runner" "$work/n$n.env" at-day parlowen-check -q) \
    >>"$work/n$n/status.txt" 2>&1 </dev/null
  status_of[$n]="$work/n$n/status.txt"
done
# The lines of the status report about header NAME.HDR: its block up to the next empty line.
status_block() { awk -v h="$2:" 'toupper($1) == toupper(h) { on = 1 } on && /^$/ { exit } on' "$1"; }

stuck_count=0 lost_count=0 failed_count=0  # (the lost and the failed sends are among the stuck)
# A stuck transfer the operator is told of: a problem, or with --told-passes a line of its own.
told() { if [ "$told_passes" = 1 ]; then say "told (not failing with --told-passes): $*"; else problem "$*"; fi; }
destroyed_count=0
# Whether the soak itself destroyed a piece of transfer ID: it dropped a file under the name of
# one of its pieces into the destination's inbound, and binkd, finding that name and size there,
# took the right piece offered later for one it had ("already have") and the sender let it go.
destroyed_by_drop() {
  local id=$1 to=${t_to[$1]} stem=${t_name[$1]%.DAT} name
  # (Not for the same-name sends: their pieces meet binkd's same test among themselves.)
  [[ "$stem" == C* ]] && return 1
  [ -f "$work/dropped-in" ] || return 1
  while read -r name; do
    grep -qF "already have $name (" "$work/n$to/binkd.log" 2>/dev/null && return 0
  done < <(awk -v n="$to" -v s="$stem." '$1 == n && index($2, s) == 1 { print $2 }' "$work/dropped-in" | sort -u)
  return 1
}
for id in "${transfer_ids[@]}"; do
  state=${t_state[$id]}
  [ "$state" = joined ] && continue
  header="${t_name[$id]%.DAT}.HDR"
  reason=$(status_block "${status_of[${t_to[$id]}]}" "$header" | sed -n '2,$p' | tr -s ' ' | paste -s -d ';')
  if [ "${t_kind[$id]}" = p ] && [ -z "$reason" ]; then
    reason=$(status_block "${status_of[${t_from[$id]}]}" "$header" | sed -n '2,$p' | tr -s ' ' | paste -s -d ';')
    [ -n "$reason" ] && reason="at the sender: $reason"
  fi
  if [ "$state" = sent ] && destroyed_by_drop "$id"; then
    destroyed_count=$((destroyed_count + 1))
    say "destroyed by the soak: ${t_name[$id]} (#$id, -${t_kind[$id]} from ${t_from[$id]} to ${t_to[$id]}): a drop into the inbound under the name of a piece of it made binkd skip the right one"
    continue
  fi
  stuck_count=$((stuck_count + 1))
  if [ "$state" = failed ] || [ "$state" = setup ]; then
    failed_count=$((failed_count + 1))
    why=$(grep -v '^ *$' "$work/logs/${t_kind[$id]}$id.log" 2>/dev/null | tail -n 1)
    told "stuck, its send failed for good: ${t_name[$id]} (#$id, -${t_kind[$id]} from ${t_from[$id]} to ${t_to[$id]}): $why${reason:+; left: $reason}"
  elif [ -n "$reason" ]; then
    told "stuck: ${t_name[$id]} (#$id, ${t_size[$id]} bytes, -${t_kind[$id]} from ${t_from[$id]} to ${t_to[$id]}): $reason"
  else
    lost_count=$((lost_count + 1))
    problem "lost: ${t_name[$id]} (#$id, ${t_size[$id]} bytes, -${t_kind[$id]} from ${t_from[$id]} to ${t_to[$id]}): not joined, and parlowen-status says nothing of it"
  fi
done

# Every file left where the network and Parlowen keep theirs, and whether a report names it.
unreported=0
mentioned() {  # mentioned STATUS FILE-NAME
  local report=$1 name=${2^^} base
  grep -qiF -- "$name" "$report" && return 0
  base=${name%.*}
  case "$name" in
    *.0[0-9][0-9]) grep -qi -- "^$base\.HDR:" "$report" && return 0 ;;
    *.STG | SEND.HDR) grep -qi -- "^$base\.HDR:" "$report" && return 0 ;;
  esac
  return 1
}
for n in "${nodes[@]}"; do
  dir="$work/n$n"
  while IFS= read -r path; do
    rel=${path#"$dir"/}
    name=$(basename "$path")
    case "$rel" in
      IN/*.pkt | IN/*.PKT | NET/BINKP.CFG | NSV/.parlowen-lock) continue ;;  # the tosser's; settings
      OUTB/*.hld) continue ;;  # binkd's hold flag of a node, no item
      # binkd's own record and data of a file a killed session received in part, in its temporary
      # inbound: binkd resumes or drops them; no Parlowen program looks there.
      INTMP/*.hr | INTMP/*.dt) continue ;;
      OUTB/*.csy) continue ;;  # binkd's call flag (a killed poll's): nothing here waits for it
      OUTB/*.?lo) [ -s "$path" ] || continue ;;  # a flow file that names nothing
      */*) ;;  # in the network's and Parlowen's directories: every file
      *)  # in the directory -r and -p run in: Parlowen's own kinds of file only
        case "${name^^}" in *.0[0-9][0-9] | *.HDR | *.STG | MESSAGE.KVT) ;; *) continue ;; esac ;;
    esac
    if ! mentioned "${status_of[$n]}" "$name"; then
      unreported=$((unreported + 1))
      problem "unreported at node $n: $rel ($(stat -c %s "$path") bytes)"
    fi
  done < <(find "$dir" -type f | sort)
done

elapsed=$((SECONDS - started))
fault_figure() { awk -v k="$1" 'index($0, k) == 1' "$faults" | wc -l; }
kills="kills: -r $(fault_figure 'kill parlowen-r'), -p $(fault_figure 'kill parlowen-p'),"
kills="$kills recvzip.exe -i $(fault_figure 'kill recvzip-i'), poll $(fault_figure 'kill poll'),"
kills="$kills last step $(fault_figure 'kill last-step')"
kills="$kills ($(fault_figure missed) missed: run already ended)"
drops="drops: earlier $(fault_figure 'drop stale-earlier'), other $(fault_figure 'drop stale-other'),"
drops="$drops damaged $(fault_figure 'drop damaged'), duplicate $(fault_figure 'drop duplicate')"
drops="$drops ($(fault_figure drop-refused) refused: name taken)"
disk="disk full: node $full_node for $((free_day - fill_day)) days by $disk_mode"
same_name="same-name sends: $(fault_figure same-name) times, $(awk '/^same-name/ { n += $2 } END { print n + 0 }' "$faults") files"
summary="seed $seed, size $size, $node_count nodes, $((fault_days + quiet_days)) days ($fault_days with faults);"
summary="$summary sent $sent_count, joined $joined_count, wrong $wrong_count, twice $twice_count,"
summary="$summary stuck $stuck_count (of them lost $lost_count, sends failed $failed_count), unreported $unreported,"
summary="$summary destroyed by the soak's drops $destroyed_count (not counted as stuck);"
summary="$summary $kills; $drops; $same_name; $disk; $elapsed s"

grep -E 'WRONG|TWICE' "$events" | head -n 20 | sed 's/^/soak: /'
if [ -s "$problems" ] || [ "$wrong_count" -gt 0 ] || [ "$twice_count" -gt 0 ]; then
  head -n 40 "$problems" | sed 's/^/soak: /'
  [ "$(wc -l <"$problems")" -gt 40 ] && say "... (all in $problems)"
  say "FAIL: $summary"
  say "everything is kept in $work (events.log, faults.log, wrong/, each node's logs)"
  exit 1
fi
say "PASS: $summary"
if [ "$keep" = 1 ]; then
  say "kept in $work"
else
  rm -rf "$work"
fi
exit 0
