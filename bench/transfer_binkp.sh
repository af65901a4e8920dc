#!/usr/bin/env bash
# One whole transfer over binkp: `-s` at node 1 (recvzip.exe spools and lists each file for
# binkd), then node 2 polls node 1 with binkd; node 2's hook, run by binkd after the session,
# moves the arrivals into its NSV directory and joins the file with `-r`.
# $1: the benchmark's work directory (b1/ holding BIG.DAT, b2/, each with its binkd.cfg; both
# daemons running). The time of the two steps, in microseconds, is added as one line to
# $1/steps-binkp. BINKD names the binkd program (default: binkd along PATH).
set -euo pipefail
work=$1
t0=$EPOCHREALTIME
cd "$work/b1"
parlowen -s 2 BIG.DAT
t1=$EPOCHREALTIME
timeout -k 5 60 "${BINKD:-binkd}" -p -P 1:1/1@bench "$work/b2/binkd.cfg"
t2=$EPOCHREALTIME
us() { echo $((${2/./} - ${1/./})); }
echo "$(us "$t0" "$t1") $(us "$t1" "$t2")" >> "$work/steps-binkp"
