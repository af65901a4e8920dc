#!/usr/bin/env bash
# One whole transfer with parlowen: `-s` at node 1, relaynet deliver, `-r` at node 2.
# $1: the benchmark's work directory (net/, n1/ holding BIG.DAT, n2/). The time of each of the
# three steps, in microseconds, is added as one line to $1/steps-parlowen.
set -euo pipefail
work=$1
t0=$EPOCHREALTIME
cd "$work/n1"
parlowen -s 2 BIG.DAT
t1=$EPOCHREALTIME
relaynet deliver "$work/net"
t2=$EPOCHREALTIME
cd "$work/n2"
parlowen -r
t3=$EPOCHREALTIME
us() { echo $((${2/./} - ${1/./})); }
echo "$(us "$t0" "$t1") $(us "$t1" "$t2") $(us "$t2" "$t3")" >> "$work/steps-parlowen"
