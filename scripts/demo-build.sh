# shellcheck shell=bash
# Sourced by the demonstrations: builds the programs into build/bin with $jobs jobs, quietly;
# when the build fails, shows the end of its log and ends the demonstration through fail.
build_programs() {
  local build_log
  build_log=$(mktemp "${TMPDIR:-/tmp}/parlowen-build.XXXXXX")
  if ! { cmake -S . -B build -G Ninja && cmake --build build --target parlowen_programs -j "${jobs:?}"; } \
    >"$build_log" 2>&1; then
    tail -n 40 "$build_log"
    fail "the build failed (whole log: $build_log)"
  fi
  rm -f "$build_log"
}
