#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build-fuzz and runs each in turn
# for SECONDS (default 30) from its kept corpus fuzz/corpus/TARGET/. Exits non-zero when any
# target has a finding: a crash, a hang, a sanitizer report or a broken expectation. The input
# of a finding is written to build-fuzz/findings/TARGET/, the log to build-fuzz/logs/TARGET.log.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]          every target, or the ones named
#   scripts/fuzz.sh --merge [SECONDS] [TARGET...]  then merge what the runs found into the kept
#                                                 corpus, minimised (libFuzzer -merge=1)
#
# TARGET is a name such as path_rule (fuzz/path_rule_fuzz.cpp). The kept corpus is only read:
# the inputs a run finds go to build-fuzz/new/TARGET/ unless --merge takes them in.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

merge=0
if [ "${1:-}" = --merge ]; then
  merge=1
  shift
fi
seconds=${1:-30}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [--merge] [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && shift

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    name=${source#fuzz/}
    targets+=("${name%_fuzz.cpp}")
  done
fi

# The longest input worth trying: texts hold 255 characters; files cross the 128-byte buffer.
max_len() {
  case "$1" in
    text_to_number | path_rule) echo 260 ;;
    doscmd_command_line) echo 300 ;;
    *) echo 2048 ;;
  esac
}

compiler=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$compiler" ]; then
  echo "scripts/fuzz.sh needs clang 14 and libFuzzer: apt-get install clang-14 libclang-rt-14-dev" >&2
  exit 1
fi

build=$root/build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined"
flags+=" -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARLOWEN_FUZZ=ON -DPARLOWEN_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j 6 --target parlowen_fuzz

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# The targets make their scratch folders here; one left by a finding stays for a look.
export TMPDIR=$build/tmp
mkdir -p "$TMPDIR"
failed=()
for name in "${targets[@]}"; do
  binary=$build/bin/${name}_fuzz
  corpus=$root/fuzz/corpus/$name
  if [ ! -x "$binary" ] || [ ! -d "$corpus" ]; then
    echo "== $name: no such target (fuzz/${name}_fuzz.cpp and fuzz/corpus/$name/)" >&2
    failed+=("$name")
    continue
  fi
  new=$build/new/$name
  findings=$build/findings/$name
  log=$build/logs/$name.log
  rm -rf "$new"
  mkdir -p "$new" "$findings" "$(dirname "$log")"
  echo "== $name: $seconds s"
  status=0
  "$binary" -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$new" "$corpus" >"$log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true
  grep -E '^stat::number_of_executed_units' "$log" || true
  if [ $status -ne 0 ]; then
    echo "== $name: FINDING (exit status $status); input in $findings/, log $log" >&2
    grep -E 'ERROR|expectation broken|runtime error|Test unit written' "$log" | head -20 >&2 || true
    failed+=("$name")
    continue
  fi
  if [ $merge -eq 1 ]; then
    merged=$build/merged/$name
    rm -rf "$merged"
    mkdir -p "$merged"
    "$binary" -merge=1 -max_len="$(max_len "$name")" "$merged" "$corpus" "$new" \
      >>"$log" 2>&1
    rm -f "$corpus"/*
    cp "$merged"/* "$corpus"/
    echo "   kept corpus: $(find "$corpus" -mindepth 1 -maxdepth 1 | wc -l) files, $(du -sk "$corpus" | cut -f1) KiB"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no finding in ${targets[*]}"
