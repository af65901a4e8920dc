#!/usr/bin/env bash
# The same file work as a whole transfer, with coreutils: split BIG.DAT into 30720-byte parts,
# copy each part into a spool, move each into the destination, join them with cat, delete them.
# $1: the benchmark's work directory (base/src holding BIG.DAT, base/spool, base/dest). The
# time of each step, in microseconds, is added as one line to $1/steps-baseline.
set -euo pipefail
work=$1
cd "$work/base"
t0=$EPOCHREALTIME
split -b 30720 -d -a 3 src/BIG.DAT src/BIG.
t1=$EPOCHREALTIME
for part in src/BIG.0??; do cp "$part" spool/; done
rm src/BIG.0??
t2=$EPOCHREALTIME
for part in spool/BIG.0??; do mv "$part" dest/; done
t3=$EPOCHREALTIME
cat dest/BIG.0?? > dest/BIG.DAT
rm dest/BIG.0??
t4=$EPOCHREALTIME
us() { echo $((${2/./} - ${1/./})); }
echo "$(us "$t0" "$t1") $(us "$t1" "$t2") $(us "$t2" "$t3") $(us "$t3" "$t4")" >> "$work/steps-baseline"
