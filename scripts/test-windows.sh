#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 (build-windows) and runs their tests under Wine: the
# unit tests that are not about the POSIX host, the DOS services over Win32, and the end-to-end
# cases with Wine's cmd.exe as COMSPEC. Wine stays quiet, keeps its prefix in a temporary
# directory, and runs one wineserver for the whole run, stopped at the end, also on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PARLOWEN_JOBS:-$(nproc)}

export WINEDEBUG=-all
# No Mono or Gecko installer prompts when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/parlowen-wine.XXXXXX)
export WINEPREFIX
stop_wine() {
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true  # a bounded wait for this prefix's server to end
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DPARLOWEN_WERROR=ON \
  -DPARLOWEN_LINUX_BIN_DIR="$PWD/build/bin" >/dev/null
cmake --build build-windows -j "$jobs"

# One server for every Wine program of the run; making the prefix takes a few seconds, once.
wineserver -p
wine cmd /c exit 0 >/dev/null 2>&1 </dev/null

echo "== tests: Windows build under Wine"
ctest --test-dir build-windows -j "$jobs" --output-on-failure --timeout 600
