#!/usr/bin/env bash
# The stress run, outside the tests: many parlowen -s, parlowen -p, parlowen -r and relaynet
# deliver runs at once on one simulated network of four nodes, then a check that nothing was
# lost: every file joined byte for byte at its destination, nothing left queued, no part, header
# or temporary file left anywhere, one notice mail per whole send.
#
# Each round is one calendar day (faketime). In a round, at once: every node sends files with
# -s (each from a directory of its own), some nodes stage a file with -p, every node runs -r
# again and again (receiving, and taking its staged transfer's step of the day), and several
# relaynet deliver loops carry the queue in shuffled orders. After the rounds, later days are
# run one program at a time until every transfer has ended.
#
# The runs at one node that share its directories (-r and -p) run at once too: parlowen keeps
# them apart itself, each run holding the node's NSV directory locked. --take-turns has them
# take turns instead (--overlap-node, the default, is still accepted).
#
#   bash scripts/stress.sh [--rounds N] [--sends N] [--seed N] [--take-turns] [--keep]
#                          [--max-seconds N] [--bin DIR]
#
# --rounds: days of overlapping runs (10); --sends: whole sends per node a round (4); --seed:
# the random choices (sizes, destinations, delivery orders); --keep: keep the directory also
# when nothing was lost; --bin: the programs to run (default: build them into build/).
#
# Every program run has a time limit (120 s), the whole run one of --max-seconds (900). It ends
# with one summary line and exit status 0 when nothing was lost, else 1, keeping its directory.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

rounds=10 sends=4 seed=$$ overlap_node=1 keep=0 max_seconds=900 bin=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift ;;
    --sends) sends=$2; shift ;;
    --seed) seed=$2; shift ;;
    --overlap-node) overlap_node=1 ;;
    --take-turns) overlap_node=0 ;;
    --keep) keep=1 ;;
    --max-seconds) max_seconds=$2; shift ;;
    --bin) bin=$(cd "$2" && pwd) || exit 2; shift ;;
    *) echo "stress: unknown option $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift
done
for number in "$rounds" "$sends" "$seed" "$max_seconds"; do
  case "$number" in '' | *[!0-9]*) echo "stress: \"$number\" is not a number" >&2; exit 2 ;; esac
done
RANDOM=$seed
run_limit=120
nodes=(1 2 3 7)

for tool in cmake ninja faketime flock timeout sha256sum awk; do
  command -v "$tool" >/dev/null 2>&1 || { echo "stress: the program '$tool' is not installed" >&2; exit 2; }
done
if [ -z "$bin" ]; then
  echo "stress: building into build/ ..."
  if ! build_out=$(cmake -S . -B build -G Ninja 2>&1 &&
    cmake --build build --target parlowen_programs -j "${PARLOWEN_JOBS:-8}" 2>&1); then
    printf '%s\n' "$build_out" | tail -n 30
    echo "stress: FAIL: the build failed" >&2
    exit 1
  fi
  bin=$(pwd)/build/bin
fi
# parlowen links the C library in, which libfaketime cannot reach: the days are moved for the
# dated build beside it (dated/: the same parlowen with the shared C library, links to the rest).
[ -x "$bin/dated/parlowen" ] && bin="$bin/dated"

work=$(mktemp -d "${TMPDIR:-/tmp}/parlowen-stress.XXXXXX") || exit 1
mkdir -p "$work/logs" "$work/turns"
runs_log="$work/runs.log"
transfers="$work/transfers.list"
: >"$runs_log"
: >"$transfers"
drives="C=/;D=$work"
comspec="$bin/doscmd"
if [ ${#comspec} -gt 79 ]; then
  drives="$drives;E=$bin"
  comspec='E:\DOSCMD'
fi
trap 'kill $(jobs -p) 2>/dev/null' EXIT

# The clean environment of an operator's session at a node.
session=(env -i HOME="$work" TZ=UTC LC_ALL=C PATH="$bin:/usr/bin:/bin" COMSPEC="$comspec"
  PARLOWEN_DRIVES="$drives" WWIV_NET=0)
node_env() { "${session[@]}" "$@"; }

# run KIND EXPECTED DIR COMMAND...: one program run in DIR, bounded in time; its start, end,
# exit status and logs go to runs.log.
run() {
  local kind=$1 expected=$2 dir=$3
  shift 3
  local log start status
  log=$(mktemp "$work/logs/${kind// /_}.XXXXXX")
  start=$(date +%s%N)
  (cd "$dir" && timeout "$run_limit" "$@") >"$log.out" 2>"$log" </dev/null
  status=$?
  printf '%s %s %s %s %s %s\n' "$start" "$(date +%s%N)" "${kind// /_}" "$status" "$expected" \
    "$log" >>"$runs_log"
}

# parlowen at a node, on a day, in a directory; with --take-turns, -r and -p take the node's
# turn.
parlowen_at() {
  local node=$1 dir=$2 day=$3 expected=$4
  shift 4
  local turn=()
  if [ "$overlap_node" = 0 ] && [ "$1" != -s ]; then
    turn=(flock -w "$run_limit" "$work/turns/n$node")
  fi
  run "parlowen $1" "$expected" "$dir" "${turn[@]}" "${session[@]}" \
    RECVZIP="D:\\N$node\\Recvzip.CFG" faketime "$day 12:00:00" "$bin/parlowen" "$@"
}

deliver() { run "relaynet deliver" 0 "$work" "${session[@]}" "$bin/relaynet" deliver "$work/net" "$@"; }

day_of() { date -u -d "2027-03-01 +$1 days" +%F; }

other_node() {
  local node
  while :; do
    node=${nodes[$((RANDOM % ${#nodes[@]}))]}
    [ "$node" != "$1" ] && { echo "$node"; return; }
  done
}

# A file of the size with random bytes, recorded as a transfer: kind name from to size sha path.
make_file() {
  local kind=$1 name=$2 from=$3 to=$4 size=$5 path=$6
  head -c "$size" /dev/urandom >"$path"
  printf '%s %s %s %s %s %s %s\n' "$kind" "$name" "$from" "$to" "$size" \
    "$(sha256sum "$path" | cut -d' ' -f1)" "$path" >>"$transfers"
}

# A size for a whole send: mostly a few parts, now and then one at a part's edge.
send_size() {
  case $((RANDOM % 6)) in
    0) echo 30720 ;;
    1) echo 30721 ;;
    *) echo $((1 + RANDOM * 7)) ;;  # up to 229,369 bytes: 1 to 8 parts
  esac
}

# receive_loop and deliver_loop are started by name from the jobs of a round (below).
# shellcheck disable=SC2317
receive_loop() {
  local node=$1 day=$2 i
  for ((i = 0; i < 4; i++)); do
    parlowen_at "$node" "$work/n$node" "$day" 0 -r
    sleep "0.0$((RANDOM % 10))"
  done
}

# shellcheck disable=SC2317 # started by name from the jobs of a round
deliver_loop() {
  local i
  local -a choices=("" "--reverse" "--only *.HDR" "--except *.HDR" "--first 5" "--reverse --first 3")
  for ((i = 0; i < 6; i++)); do
    set -f
    # shellcheck disable=SC2086 # the options are words
    deliver ${choices[$((RANDOM % ${#choices[@]}))]}
    set +f
    sleep "0.0$((RANDOM % 10))"
  done
}

queue_empty() {
  node_env "$bin/relaynet" list "$work/net" | grep -qx '0 item(s) queued' &&
    ! node_env "$bin/relaynet" list "$work/net" | grep -q '^incomplete'
}
headers_left() { [ -n "$(find "$work"/n*/NSV/ -maxdepth 1 -iname '*.HDR' 2>/dev/null | head -n 1)" ]; }

node_env "$bin/relaynet" init "$work/net" >/dev/null || exit 1
for node in "${nodes[@]}"; do
  node_env "$bin/relaynet" node "$work/net" "$node" "$work/n$node" >/dev/null || exit 1
done
echo "stress: seed $seed, $rounds rounds, nodes ${nodes[*]}, in $work"
[ "$overlap_node" = 1 ] && echo "stress: -r and -p at one node run at once (--take-turns to have them wait)"

declare -A staged_until sequence
for node in "${nodes[@]}"; do staged_until[$node]=0 sequence[$node]=0; done
started=$SECONDS
over_time=0

for ((round = 1; round <= rounds; round++)); do
  day=$(day_of "$round")
  # The files of the round first, then every run of the round at once.
  jobs_of_round=()
  for node in "${nodes[@]}"; do
    for ((j = 0; j < sends; j++)); do
      sequence[$node]=$((${sequence[$node]} + 1))
      name=$(printf 'S%d%04d' "$node" "${sequence[$node]}")
      mkdir -p "$work/n$node/$name"
      to=$(other_node "$node")
      make_file send "$name.DAT" "$node" "$to" "$(send_size)" "$work/n$node/$name/$name.DAT"
      jobs_of_round+=("parlowen_at $node $work/n$node/$name $day 0 -s $to $name.DAT")
    done
    # One staged transfer at a time at a node, of 1 to 3 parts; it ends parts + 1 days later.
    if [ "$round" -gt "${staged_until[$node]}" ] && [ $((RANDOM % 2)) = 0 ]; then
      sequence[$node]=$((${sequence[$node]} + 1))
      name=$(printf 'Z%d%04d' "$node" "${sequence[$node]}")
      size=$((1 + RANDOM * 2 + RANDOM % 2))  # up to 65,536: 1 to 3 parts
      staged_until[$node]=$((round + (size + 30719) / 30720 + 1))
      to=$(other_node "$node")
      make_file staged "$name.DAT" "$node" "$to" "$size" "$work/n$node/$name.DAT"
      jobs_of_round+=("parlowen_at $node $work/n$node $day 1 -p $to $name.DAT")
    fi
    jobs_of_round+=("receive_loop $node $day")
    [ "$overlap_node" = 1 ] && jobs_of_round+=("receive_loop $node $day")
  done
  for ((k = 0; k < 4; k++)); do jobs_of_round+=(deliver_loop); done
  for job in "${jobs_of_round[@]}"; do
    # shellcheck disable=SC2086 # a job is a function and its words, none with blanks
    $job &
  done
  wait
  if [ $((SECONDS - started)) -gt "$max_seconds" ]; then over_time=1; break; fi
done

# The drain: one program at a time, a day at a time, until every transfer has ended.
last_round_day=$round
drain_days=0
for ((d = round + 1; d <= round + 30 && over_time == 0; d++)); do
  day=$(day_of "$d")
  drain_days=$((drain_days + 1))
  deliver
  for node in "${nodes[@]}"; do parlowen_at "$node" "$work/n$node" "$day" 0 -r; done
  deliver
  for node in "${nodes[@]}"; do parlowen_at "$node" "$work/n$node" "$day" 0 -r; done
  if queue_empty && ! headers_left; then break; fi
  if [ $((SECONDS - started)) -gt "$max_seconds" ]; then over_time=1; fi
done
elapsed=$((SECONDS - started))

# ---- The checks ----

problems="$work/problems.txt"
: >"$problems"
problem() { printf '%s\n' "$*" >>"$problems"; }

joined=0 lost=0 parts=0 bytes=0 sent=0 staged=0
declare -A expected_here mails_expected
while read -r kind name from to size sha path; do
  [ "$kind" = send ] && sent=$((sent + 1)) || staged=$((staged + 1))
  [ "$kind" = send ] && mails_expected[$to]=$((${mails_expected[$to]:-0} + 1))
  parts=$((parts + (size + 30719) / 30720))
  bytes=$((bytes + size))
  expected_here["$to/$name"]=1
  arrived="$work/n$to/NSV/$name"
  if [ -f "$arrived" ] && [ "$(sha256sum "$arrived" | cut -d' ' -f1)" = "$sha" ]; then
    joined=$((joined + 1))
  else
    lost=$((lost + 1))
    problem "lost: $name ($kind, $size bytes) from node $from to node $to:" \
      "$([ -f "$arrived" ] && echo "joined with other bytes" || echo "not joined")"
  fi
  # Nothing of the transfer is left at the sender but the file itself (and the answer file
  # Send.HDR that a staged set-up leaves in place).
  for left in "$(dirname "$path")"/*; do
    [ "$left" = "$path" ] && continue
    base=$(basename "$left")
    case "$kind ${base^^}" in
      *" ${name%.DAT}".* | "send SEND.HDR" | *" MESSAGE.KVT") problem "left at node $from: $left" ;;
    esac
  done
  if [ "$kind" = send ]; then
    notices=$(grep -ril -- "the file $name" "$work/n$to/MAIL" 2>/dev/null | wc -l)
    [ "$notices" = 1 ] || problem "node $to holds $notices notice mails for $name, not 1"
  fi
done <"$transfers"

for node in "${nodes[@]}"; do
  for entry in "$work/n$node/NSV"/* "$work/n$node/NSV"/.[!.]*; do
    [ -e "$entry" ] || continue
    # The memory of the files the node joined is its own, kept on purpose.
    [ "$(basename "$entry")" = .parlowen-joined ] && continue
    [ -n "${expected_here["$node/$(basename "$entry")"]:-}" ] ||
      problem "left in node $node's NSV: $(basename "$entry")"
  done
  mails=$(find "$work/n$node/MAIL" -mindepth 1 -maxdepth 1 | wc -l)
  [ "$mails" = "${mails_expected[$node]:-0}" ] ||
    problem "node $node holds $mails mails, not ${mails_expected[$node]:-0}"
done
listing=$(node_env "$bin/relaynet" list "$work/net")
queued=$(printf '%s\n' "$listing" | awk '/item\(s\) queued$/ { print $1 }')
incomplete=$(printf '%s\n' "$listing" | grep -c '^incomplete')
[ "$queued" = 0 ] || problem "left queued: $queued item(s): $(printf '%s\n' "$listing" | head -n 5)"
[ "$incomplete" = 0 ] || problem "left half-written in the queue: $incomplete item(s)"
[ "$over_time" = 0 ] || problem "the run took longer than $max_seconds s and was cut short"

# Every run's exit status, and the runs by kind and at once.
failed_runs=$(awk '$4 != $5' "$runs_log" | wc -l)
awk '$4 != $5 { printf "run failed: %s exit status %s, not %s (%s)\n", $3, $4, $5, $6 }' \
  "$runs_log" | head -n 20 >>"$problems"
count_of() { awk -v k="$1" '$3 == k' "$runs_log" | wc -l; }
at_once=$(awk '{ print $1, 1; print $2, -1 }' "$runs_log" | sort -n -k1,1 -k2,2n |
  awk '{ n += $2; if (n > max) max = n } END { print max + 0 }')
days=$((last_round_day - 1 + drain_days))

figures="$joined of $((sent + staged)) files joined byte for byte ($sent by -s, $staged staged by -p;"
figures="$figures $parts parts, $bytes bytes), $lost lost, ${queued:-?} left queued;"
figures="$figures runs: $(count_of parlowen_-s) -s, $(count_of parlowen_-p) -p,"
figures="$figures $(count_of parlowen_-r) -r, $(count_of relaynet_deliver) deliver,"
figures="$figures up to $at_once runs at once, $failed_runs failed; $days days; $elapsed s"
if [ -s "$problems" ]; then
  head -n 40 "$problems"
  [ "$(wc -l <"$problems")" -gt 40 ] && echo "... (all in $problems)"
  [ "$overlap_node" = 1 ] &&
    echo "stress: -r and -p at one node ran at once: a loss can be two runs at one node racing"
  echo "stress: FAIL: $figures. Everything is kept in $work"
  exit 1
fi
echo "stress: PASS: $figures"
if [ "$keep" = 1 ]; then echo "stress: kept in $work"; else rm -rf "$work"; fi
exit 0
