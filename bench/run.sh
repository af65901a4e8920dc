#!/usr/bin/env bash
# Parlowen's benchmarks: builds a plain release build of its own in build-bench/, runs each
# benchmark and prints one table with a ratio column. Never part of the test run.
#
#   bash bench/run.sh [transfer] [calls] [binkp] [scan] [memory] [startup]    (no word: all six)
#
# Environment: BENCH_RUNS (runs of the whole transfer and of each scan, default 9 and 5),
# BENCH_STARTS (runs of each start-up, default 2000), BENCH_JOBS (build jobs, default 6),
# BENCH_KEEP=1 keeps the work directory.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
bin=$build/bin
runs=${BENCH_RUNS:-}
starts=${BENCH_STARTS:-2000}
selected=("$@")
[ ${#selected[@]} -eq 0 ] && selected=(transfer calls binkp scan memory startup)
wants() {
  local word
  for word in "${selected[@]}"; do [ "$word" = "$1" ] && return 0; done
  return 1
}

echo "== building $build (Release)" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPARLOWEN_TESTS=OFF \
  -DPARLOWEN_BENCH=ON >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-6}" >/dev/null

# The NsvDir of a node must stay within 29 characters: a short work directory under /tmp.
work=$(mktemp -d /tmp/plbXXXX)
daemons=()
stop_daemons() {
  local pid
  for pid in ${daemons[@]+"${daemons[@]}"}; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in ${daemons[@]+"${daemons[@]}"}; do wait "$pid" 2>/dev/null || true; done
  daemons=()
}
if [ "${BENCH_KEEP:-0}" != 1 ]; then
  trap 'stop_daemons; rm -rf "$work"' EXIT
else
  trap stop_daemons EXIT
fi
echo "== work directory $work" >&2

export PATH="$bin:/usr/bin:/bin"
# The dated build (bin/dated/parlowen: the shared C library, which libfaketime and valgrind's
# heap tools can reach into); bin/ itself where parlowen is not linked static.
dated=$bin/dated
[ -x "$dated/parlowen" ] || dated=$bin
export COMSPEC="$bin/doscmd"
unset RECVZIP WWIV_NET PARLOWEN_DRIVES || true

rows=()
row() { rows+=("$(printf '%-36s %14s %14s %8s %10s %s' "$@")"); }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "MISSED" }'; }
ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
# Median of column $2 of the lines of file $1, in ms.
column_ms() { ms "$(awk -v c="$2" '{ print $c }' "$1" | median)"; }

"$bin/relaynet" init "$work/net" >/dev/null
node() { "$bin/relaynet" node "$work/net" "$1" "$work/n$1" >/dev/null; }

# ---------------------------------------------------------------- whole transfer
bench_transfer() {
  local n=${runs:-9}
  echo "== whole transfer: $n runs of each side, interleaved" >&2
  node 1
  node 2
  head -c 3072000 /dev/urandom >"$work/BIG.DAT"
  cp "$work/BIG.DAT" "$work/n1/BIG.DAT"
  mkdir -p "$work/base/src" "$work/base/spool" "$work/base/dest"
  cp "$work/BIG.DAT" "$work/base/src/BIG.DAT"
  local ours=() base=() floor=() r t
  for ((r = 1; r <= n; r++)); do
    # Each run sends the same file again: NsvDir forgets the join before it (.parlowen-joined),
    # or the receiver would remove the copy as a second delivery of a transfer it joined.
    t=$("$bin/bench_run" -p "rm -f '$work/n2/NSV/BIG.DAT' '$work/n2/NSV/.parlowen-joined' '$work/n2/MAIL/'*" -- \
      bash "$root/bench/transfer_parlowen.sh" "$work")
    cmp -s "$work/BIG.DAT" "$work/n2/NSV/BIG.DAT" || { echo "parlowen: joined file differs" >&2; exit 1; }
    cmp -s "$work/BIG.DAT" "$work/n1/BIG.DAT" || { echo "parlowen: source changed" >&2; exit 1; }
    [ "$(ls "$work/n1")" = "$(printf 'BIG.DAT\nMAIL\nNSV\nRecvzip.CFG')" ] ||
      { echo "parlowen: files left at the sender: $(ls "$work/n1")" >&2; exit 1; }
    [ "$(ls "$work/n2/NSV")" = BIG.DAT ] ||
      { echo "parlowen: files left in NsvDir: $(ls "$work/n2/NSV")" >&2; exit 1; }
    ours+=("$t")
    t=$("$bin/bench_run" -p "rm -f '$work/base/dest/BIG.DAT'" -- \
      bash "$root/bench/transfer_baseline.sh" "$work")
    cmp -s "$work/BIG.DAT" "$work/base/dest/BIG.DAT" || { echo "baseline: joined file differs" >&2; exit 1; }
    base+=("$t")
    floor+=("$("$bin/bench_run" -- bash "$root/bench/starts_true.sh")")
  done
  local mo mb mf
  mo=$(printf '%s\n' "${ours[@]}" | median)
  mb=$(printf '%s\n' "${base[@]}" | median)
  mf=$(printf '%s\n' "${floor[@]}" | median)
  local rt rf
  rt=$(ratio "$mo" "$mb")
  rf=$(ratio "$mo" "$mf")
  row "whole transfer, 100 parts (ms)" "$(ms "$mo")" "$(ms "$mb")" "$rt" "<= 0.9" "$(verdict "$rt" 0.9)"
  row "  the same / 212 starts of /bin/true" "$(ms "$mo")" "$(ms "$mf")" "$rf" "<= 1.5" "$(verdict "$rf" 1.5)"
  row "  parlowen -s | baseline split" "$(column_ms "$work/steps-parlowen" 1)" "$(column_ms "$work/steps-baseline" 1)" "" "" ""
  row "  relaynet deliver | cp to spool" "$(column_ms "$work/steps-parlowen" 2)" "$(column_ms "$work/steps-baseline" 2)" "" "" ""
  row "  parlowen -r | mv to destination" "$(column_ms "$work/steps-parlowen" 3)" "$(column_ms "$work/steps-baseline" 3)" "" "" ""
  row "  - | cat and rm" "" "$(column_ms "$work/steps-baseline" 4)" "" "" ""
}

# ---------------------------------------------------------------- system calls
# The system calls of a command and every process it starts (strace -f -c): the total.
calls_of() {
  strace -f -c -o "$work/calls.strace" -- "$@" >/dev/null 2>&1 || true
  awk '$NF == "total" { print $4 }' "$work/calls.strace"
}
bench_calls() {
  echo "== system calls: strace -f -c of one -s, its -r and cp of the same file" >&2
  command -v strace >/dev/null || { echo "strace missing (Debian package strace)" >&2; exit 1; }
  node 5
  node 6
  [ -f "$work/BIG.DAT" ] || head -c 3072000 /dev/urandom >"$work/BIG.DAT"
  cp "$work/BIG.DAT" "$work/n5/BIG.DAT"
  local send receive copy
  send=$(cd "$work/n5" && calls_of parlowen -s 6 BIG.DAT)
  "$bin/relaynet" deliver "$work/net" >/dev/null
  receive=$(cd "$work/n6" && calls_of parlowen -r)
  cmp -s "$work/BIG.DAT" "$work/n6/NSV/BIG.DAT" || { echo "calls: joined file differs" >&2; exit 1; }
  copy=$(calls_of cp "$work/BIG.DAT" "$work/copy.dat")
  rm -f "$work/copy.dat"
  local perPart bound
  perPart=$(awk -v c="$send" 'BEGIN { printf "%.0f", c / 100 }')
  bound=$((2 * copy + 300))
  row "system calls of -s, per part" "$perPart" "" "" "<= 150" "$([ "$perPart" -le 150 ] && echo met || echo MISSED)"
  row "system calls of -r | cp of the file" "$receive" "$copy" "$(ratio "$receive" "$copy")" "<= $bound" "$([ "$receive" -le "$bound" ] && echo met || echo MISSED)"
}

# ---------------------------------------------------------------- whole transfer over binkp
# Node $1 of the binkp pair (address 1:1/$1, its peer 1:1/$2), with its binkd daemon started.
binkp_node() {
  local n=$1 other=$2 d="$work/b$1" port=$3 peer=$4
  mkdir -p "$d"/{NET,NSV,MAIL,OUTB,IN,INTMP}
  printf '%s\r\nBINKP\r\n%s\\NET\\\r\n%s\\NSV\\\r\n%s\\MAIL\\\r\n' "$n" "C:${d//\//\\}" \
    "C:${d//\//\\}" "C:${d//\//\\}" >"$d/Recvzip.CFG"
  printf 'address 1:1/%s\noutbound %s/OUTB\nnode %s 1:1/%s\n' "$n" "$d" "$other" "$other" >"$d/NET/BINKP.CFG"
  cat >"$d/binkd.cfg" <<CFG
domain bench $d/OUTB 1
address 1:1/$n@bench
sysname "bench $n"
sysop "Sysop"
location "loopback"
nodeinfo 115200,TCP,BINKP
iport $port
log $d/binkd.log
loglevel 2
inbound $d/IN
inbound-nonsecure $d/IN
temp-inbound $d/INTMP
exec "$root/scripts/parlowen-binkd-hook $d/hook.conf" *
node 1:1/$other@bench 127.0.0.1:$peer bench-password
CFG
  cat >"$d/hook.conf" <<CFG
PARLOWEN_BIN=$bin
NODE_DIR=$d
INBOUND=$d/IN
LOG=$d/hook.log
CFG
  (cd "$d" && exec setsid "$binkd" -s "$d/binkd.cfg") >"$d/daemon.out" 2>&1 &
  daemons+=($!)
  local _
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "binkd of bench node $n does not listen: $(cat "$d/daemon.out")" >&2
  exit 1
}
bench_binkp() {
  local n=${runs:-9}
  echo "== whole transfer over binkp and over relaynet: $n runs of each, interleaved" >&2
  binkd=$(PATH="$PATH:/usr/sbin" command -v binkd) || { echo "binkd missing" >&2; exit 1; }
  export BINKD=$binkd
  [ -d "$work/n1" ] || node 1
  [ -d "$work/n2" ] || node 2
  [ -f "$work/BIG.DAT" ] || head -c 3072000 /dev/urandom >"$work/BIG.DAT"
  cp "$work/BIG.DAT" "$work/n1/BIG.DAT"
  local p1=$((20000 + RANDOM % 20000))
  local p2=$((p1 + 1))
  binkp_node 1 2 "$p1" "$p2"
  binkp_node 2 1 "$p2" "$p1"
  cp "$work/BIG.DAT" "$work/b1/BIG.DAT"
  local over=() relay=() r t
  for ((r = 1; r <= n; r++)); do
    t=$("$bin/bench_run" -p "rm -f '$work/b2/NSV/BIG.DAT' '$work/b2/NSV/.parlowen-joined' '$work/b2/IN/'*.pkt" -- \
      bash "$root/bench/transfer_binkp.sh" "$work")
    cmp -s "$work/BIG.DAT" "$work/b2/NSV/BIG.DAT" || { echo "binkp: joined file differs" >&2; exit 1; }
    [ -z "$(find "$work/b1/NET/SPOOL" "$work/b1/OUTB" "$work/b2/INTMP" -type f)" ] ||
      { echo "binkp: files left in the spool or an outbound" >&2; exit 1; }
    over+=("$t")
    t=$("$bin/bench_run" -p "rm -f '$work/n2/NSV/BIG.DAT' '$work/n2/NSV/.parlowen-joined' '$work/n2/MAIL/'*" -- \
      bash "$root/bench/transfer_parlowen.sh" "$work")
    cmp -s "$work/BIG.DAT" "$work/n2/NSV/BIG.DAT" || { echo "relaynet: joined file differs" >&2; exit 1; }
    relay+=("$t")
  done
  stop_daemons
  local mo mr
  mo=$(printf '%s\n' "${over[@]}" | median)
  mr=$(printf '%s\n' "${relay[@]}" | median)
  row "transfer over binkd, 100 parts (ms)" "$(ms "$mo")" "$(ms "$mr")" "$(ratio "$mo" "$mr")" "" "vs relaynet"
  row "  parlowen -s, binkp | relaynet" "$(column_ms "$work/steps-binkp" 1)" "$(column_ms "$work/steps-parlowen" 1)" "" "" ""
  row "  poll + hook | deliver + -r" "$(column_ms "$work/steps-binkp" 2)" "" "" "" ""
}

# ---------------------------------------------------------------- scan scaling
# Node $1's NsvDir gets $2 unrelated files (empty, valid 8.3 names, not headers).
fill_nsv() {
  (cd "$work/n$1/NSV" && seq -f 'U%07.0f.TXT' 1 "$2" | xargs touch)
}
# A shell command that lays 10 fresh headers, each with two parts, in node $1's NsvDir and
# removes what an earlier scan joined (the command runs a script written once per node).
headers_prep() {
  local nsv="$work/n$1/NSV" script="$work/prep-$1.sh"
  if [ ! -f "$script" ]; then
    cat >"$script" <<PREP
rm -f '$nsv'/FILE?.DAT
for k in 0 1 2 3 4 5 6 7 8 9; do
  printf 'FILE%s.DAT\r\n31720\r\n' \$k >'$nsv'/FILE\$k.HDR
  head -c 30720 '$work/PART0' >'$nsv'/FILE\$k.000
  head -c 1000 '$work/PART0' >'$nsv'/FILE\$k.001
done
PREP
  fi
  echo "sh '$script'"
}
# Checks that the scan at node $1 joined the 10 files and left $2 other files.
check_scan() {
  local nsv="$work/n$1/NSV" k
  for k in 0 1 2 3 4 5 6 7 8 9; do
    [ "$(stat -c %s "$nsv/FILE$k.DAT" 2>/dev/null)" = 31720 ] ||
      { echo "scan of $2 files: FILE$k.DAT not joined" >&2; exit 1; }
  done
  [ "$(find "$nsv" -type f | wc -l)" = $(($2 + 10)) ] ||
    { echo "scan of $2 files: headers or parts left" >&2; exit 1; }
}
label() { echo "$1" | sed -e :a -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/;ta'; }
# Bytes that getdents64 gave the processes of a command (perf trace), and so the directory
# entries it read, in units of one whole pass over a directory: one ls -f of it, counted alike.
getdents_bytes() {
  perf trace -f -e getdents64 -o "$work/getdents.trace" -- "$@" >/dev/null 2>&1 || true
  awk '/getdents64\(/ { s += $NF } END { print s + 0 }' "$work/getdents.trace"
}
bench_scan() {
  local n=${runs:-5}
  echo "== scan scaling: $n runs each of 1,000, 10,000, 100,000 files" >&2
  head -c 30720 /dev/urandom >"$work/PART0"
  local count number=3 previous="" t
  for count in 1000 10000 100000; do
    node $number
    fill_nsv $number $count
    t=$(cd "$work/n$number" && "$bin/bench_run" -n "$n" -p "$(headers_prep $number)" -- parlowen -r | median)
    check_scan $number $count
    if [ -z "$previous" ]; then
      row "scan, $(label $count) files (ms)" "$(ms "$t")" "" "" "" ""
    else
      local rt
      rt=$(ratio "$t" "$previous")
      row "scan, $(label $count) files (ms) / previous" "$(ms "$t")" "$(ms "$previous")" "$rt" "<= 12" "$(verdict "$rt" 12)"
    fi
    if [ $count != 1000 ]; then
      # parlowen-status over the same directory, the 10 headers and their parts laid again
      # before every run as for the scan, beside the scan just timed.
      local report rs
      report=$(cd "$work/n$number" && "$bin/bench_run" -n "$n" -p "$(headers_prep $number)" -- parlowen-status | median)
      (cd "$work/n$number" && parlowen-status | grep -c ': join FILE' | grep -qx 10) ||
        { echo "parlowen-status of $count files: the 10 headers not reported" >&2; exit 1; }
      sh -c "$(headers_prep $number)"
      (cd "$work/n$number" && parlowen -r >/dev/null 2>&1)
      check_scan $number $count
      rs=$(ratio "$report" "$t")
      row "  parlowen-status | parlowen -r (ms)" "$(ms "$report")" "$(ms "$t")" "$rs" "<= 3" "$(verdict "$rs" 3)"
    fi
    if [ $count = 100000 ]; then
      # One ls -f pass over the same directory, timed alike, and what the scan read in passes.
      local pass
      pass=$("$bin/bench_run" -n "$n" -- ls -f "$work/n$number/NSV" | median)
      row "  one ls -f pass, same directory (ms)" "$(ms "$pass")" "" "" "" ""
      if command -v perf >/dev/null; then
        sh -c "$(headers_prep $number)"
        local readBytes passBytes passes
        readBytes=$(cd "$work/n$number" && getdents_bytes parlowen -r)
        check_scan $number $count
        passBytes=$(getdents_bytes ls -f "$work/n$number/NSV")
        passes=$(awk -v a="$readBytes" -v b="$passBytes" 'BEGIN { printf "%.1f", a / b }')
        row "  entries read, in whole passes" "$passes" "" "" "<= 42" "$(verdict "$passes" 42)"
      else
        row "  entries read, in whole passes" "(perf missing)" "" "" "<= 42" ""
      fi
    fi
    previous=$t
    number=$((number + 1))
  done
}

# ---------------------------------------------------------------- memory
# valgrind's "total heap usage" line of a run: "ALLOCS BYTES".
heap_total() {
  local log=$work/memcheck.log
  valgrind --tool=memcheck --trace-children=no --log-file="$log" "$@" >/dev/null 2>&1 || true
  sed -n 's/.*total heap usage: \([0-9,]*\) allocs, [0-9,]* frees, \([0-9,]*\) bytes allocated.*/\1 \2/p' "$log" | tr -d ,
}
# massif's peak of heap bytes (useful plus extra) of a run.
heap_peak() {
  local out=$work/massif.out
  valgrind --tool=massif --trace-children=no --massif-out-file="$out" "$@" >/dev/null 2>&1 || true
  awk -F= '/^mem_heap_B=/ { b = $2 } /^mem_heap_extra_B=/ { s = b + $2; if (s > peak) peak = s } END { print peak + 0 }' "$out"
}
# Peak resident set of a run (largest process of its tree), in KiB.
peak_rss() {
  /usr/bin/time -f '%M' -o "$work/time.out" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time.out"
}
bench_memory() {
  echo "== memory: valgrind memcheck and massif, /usr/bin/time" >&2
  command -v valgrind >/dev/null || { echo "valgrind missing" >&2; exit 1; }
  [ -x /usr/bin/time ] || { echo "/usr/bin/time missing (Debian package time)" >&2; exit 1; }
  [ -d "$work/n1" ] || { node 1; node 2; head -c 3072000 /dev/urandom >"$work/n1/BIG.DAT"; }
  [ -d "$work/n4" ] || { node 4; fill_nsv 4 10000; head -c 30720 /dev/urandom >"$work/PART0"; }

  local refs
  # Defined or needed, from the symbol table and the dynamic one (the C++ run-time is linked in,
  # so its operator new would be defined in the binary, not needed from a library).
  refs=$({ nm "$dated/parlowen"; nm --dynamic "$dated/parlowen"; } |
    grep -cE ' (_Znw|_Zna|malloc|calloc|realloc)' || true)
  row "parlowen: references to new/malloc" "$refs" "" "" "0" "$([ "$refs" = 0 ] && echo met || echo MISSED)"

  local empty_total empty_peak empty_rss
  empty_total=$(heap_total "$bin/bench_empty")
  empty_peak=$(heap_peak "$bin/bench_empty")
  empty_rss=$(peak_rss "$bin/bench_empty")

  local total peak rss what
  for what in send scan; do
    if [ $what = send ]; then
      rm -f "$work/n1/"*.HDR "$work/n1/Message.KVT"
      cd "$work/n1"
      total=$(heap_total "$dated/parlowen" -s 2 BIG.DAT)
      peak=$(heap_peak "$dated/parlowen" -s 2 BIG.DAT)
      rss=$(peak_rss parlowen -s 2 BIG.DAT)
      "$bin/relaynet" deliver "$work/net" >/dev/null
      rm -rf "$work/n2/NSV/"* "$work/n2/MAIL/"*
    else
      cd "$work/n4"
      sh -c "$(headers_prep 4)"
      total=$(heap_total "$dated/parlowen" -r)
      sh -c "$(headers_prep 4)"
      peak=$(heap_peak "$dated/parlowen" -r)
      sh -c "$(headers_prep 4)"
      rss=$(peak_rss parlowen -r)
      check_scan 4 10000
    fi
    cd "$root"
    local label="whole send"
    [ $what = scan ] && label="scan of 10,000 files"
    local growth=$((${peak:-0} - ${empty_peak:-0}))
    row "heap peak, $label (B)" "$peak" "$empty_peak" "+$growth" "+65536" "$([ $growth -le 65536 ] && echo met || echo MISSED)"
    row "  allocations | bytes, all of the run" "${total% *} | ${total#* }" "${empty_total% *} | ${empty_total#* }" "" "" ""
    row "  peak resident, tree (KiB)" "$rss" "$empty_rss" "" "" ""
  done
  row "  peak resident, parlowen alone (KiB)" "$(peak_rss parlowen)" "$empty_rss" "" "" ""
}

# ---------------------------------------------------------------- start-up
# The instructions one run executes, user space (valgrind --tool=callgrind).
instructions_of() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
bench_startup() {
  echo "== start-up: $starts runs each" >&2
  # Ten rounds of the three in turn, so that load from other work reaches all three alike.
  local truth ours shell round per=$(((starts + 9) / 10))
  # Two more, to tell where parlowen's time goes: a run that writes 3 console lines instead of
  # the usage screen's 17, and the dated build of parlowen (the shared C library, for the tests).
  : >"$work/start-true" && : >"$work/start-parlowen" && : >"$work/start-doscmd"
  : >"$work/start-refused" && : >"$work/start-static"
  for ((round = 0; round < 10; round++)); do
    "$bin/bench_run" -n "$per" -- /bin/true >>"$work/start-true"
    "$bin/bench_run" -n "$per" -- parlowen >>"$work/start-parlowen"
    "$bin/bench_run" -n "$per" -- doscmd /c rem >>"$work/start-doscmd"
    "$bin/bench_run" -n "$per" -- parlowen -R >>"$work/start-refused"
    "$bin/bench_run" -n "$per" -- "$dated/parlowen" >>"$work/start-static"
  done
  truth=$(median <"$work/start-true")
  ours=$(median <"$work/start-parlowen")
  shell=$(median <"$work/start-doscmd")
  local refused static
  refused=$(median <"$work/start-refused")
  static=$(median <"$work/start-static")
  local ro rs
  ro=$(ratio "$ours" "$truth")
  rs=$(ratio "$shell" "$truth")
  row "start-up, parlowen (us)" "$ours" "$truth" "$ro" "<= 1.0" "$(verdict "$ro" 1.0)"
  row "start-up, doscmd /c rem (us)" "$shell" "$truth" "$rs" "<= 1.0" "$(verdict "$rs" 1.0)"
  row "  parlowen -R, 3 lines (us)" "$refused" "$truth" "$(ratio "$refused" "$truth")" "" ""
  row "  parlowen, shared C library (us)" "$static" "$truth" "$(ratio "$static" "$truth")" "" "tests only"
  # Instructions of one start (valgrind's count, which the load does not change).
  if command -v valgrind >/dev/null; then
    row "  instructions, parlowen | /bin/true" "$(instructions_of "$bin/parlowen")" "$(instructions_of /bin/true)" "" "" ""
    row "  instructions, doscmd /c rem" "$(instructions_of "$bin/doscmd" /c rem)" "" "" "" ""
    row "  instructions, shared C library" "$(instructions_of "$dated/parlowen")" "" "" "" "tests only"
  fi
}

wants transfer && bench_transfer
wants calls && bench_calls
wants binkp && bench_binkp
wants scan && bench_scan
wants memory && bench_memory
wants startup && bench_startup

echo
printf '%-36s %14s %14s %8s %10s %s\n' "measure" "parlowen" "yardstick" "ratio" "target" "verdict"
printf '%s\n' "${rows[@]}"
echo
echo "Yardsticks: the coreutils baseline (transfer), relaynet (binkp), the step before (scan), the empty C++"
echo "program bench_empty (memory), /bin/true (start-up). Times are medians; the machine may be"
echo "shared with other builds, see the load average: $(cut -d' ' -f1-3 /proc/loadavg)."
