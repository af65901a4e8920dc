#!/usr/bin/env bash
# `recvzip.exe -i INBOUND` over a large inbound, side by side with `ls -f` of the same directory.
#
#   bash bench/inbound.sh [BIN] [FILES...]
#
# BIN is the directory of the built programs (default: build/bin). For each count of FILES
# (default: 2000 8000) the inbound is filled again before each run, not timed: half of it parts
# and headers that are the relay's (they move into NSV), half of it what belongs to other
# programs and stays (mail bundles of every day, .pkt, .tic, .req, binkd's partial files). The
# run is timed once the inbound is filled; `ls -f` is timed on the inbound as the run found it.
# Prints one line per count: files, seconds of recvzip.exe -i, seconds of ls -f, their ratio.
# BENCH_RUNS (3) sets the runs of each count; the median is shown. The work directory under /tmp
# is removed at the end, also when the script fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(2000 8000)
runs=${BENCH_RUNS:-3}
work=$(mktemp -d /tmp/parlowen-inbound.XXXXXX)
trap 'rm -rf "$work"' EXIT

export PARLOWEN_DRIVES="C=/;D=$work"
"$bin/relaynet" init "$work/net" >/dev/null
"$bin/relaynet" node "$work/net" 1 "$work/n1" >/dev/null
export RECVZIP='D:\N1\RECVZIP.CFG'

fill() {  # $1: files in all
  rm -rf "$work/in" "$work/n1/NSV"
  mkdir -p "$work/in" "$work/n1/NSV"
  (
    cd "$work/in"
    local f days=(SU MO TU WE TH FR SA) lower=(su mo tu we th fr sa) half=$(( $1 / 2 )) i
    for (( i = 0; i < half; i++ )); do
      printf -v f 'P%07d.%03d' $(( i / 100 )) $(( i % 100 )); : > "$f"
    done
    for (( i = half; i < $1; i++ )); do
      case $(( i % 6 )) in
        0) printf -v f '%08X.%s%d' "$i" "${days[$(( i % 7 ))]}" $(( i % 10 )); : > "$f" ;;
        1) printf -v f '%08x.%s' "$i" "${lower[$(( i % 7 ))]}z"; : > "$f" ;;
        2) printf -v f '%08X.PKT' "$i"; : > "$f" ;;
        3) printf -v f '%08X.TIC' "$i"; : > "$f" ;;
        4) printf -v f '%08X.REQ' "$i"; : > "$f" ;;
        5) printf -v f '%08x.dt' "$i"; : > "$f" ;;
      esac
    done
  )
}

seconds() {  # the command's wall time in seconds, its output dropped
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  local t1=$EPOCHREALTIME
  echo "$(( ${t1/./} - ${t0/./} ))" | awk '{ printf "%.3f", $1 / 1e6 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%8s %14s %10s %8s\n' files "recvzip -i s" "ls -f s" ratio
for count in "${counts[@]}"; do
  tool=() ls=()
  for (( r = 0; r < runs; r++ )); do
    fill "$count"
    (cd "$work/n1" && seconds "$bin/recvzip.exe" -i "$work/in") > "$work/t"
    tool+=("$(cat "$work/t")")
    fill "$count"
    ls+=("$(seconds ls -f "$work/in")")
  done
  t=$(printf '%s\n' "${tool[@]}" | median)
  l=$(printf '%s\n' "${ls[@]}" | median)
  printf '%8d %14s %10s %8s\n' "$count" "$t" "$l" "$(awk -v a="$t" -v b="$l" 'BEGIN { printf "%.0f", a / (b > 0 ? b : 1e-6) }')"
done
