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

# Wine maps its shared user data at a fixed address in every process it starts; where Linux's
# address-space randomization has put something there, the start fails ("failed to map the shared
# user data", or CreateProcess failing with ERROR_INTERNAL_ERROR), about one start in a few
# thousand, and a test that starts many programs fails now and then. Every Wine program of the run
# starts with the randomization off (setarch -R; the children inherit it).
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then no_aslr=(setarch "$(uname -m)" -R); fi

# One server for every Wine program of the run; making the prefix takes a few seconds, once.
"${no_aslr[@]}" wineserver -p
"${no_aslr[@]}" wine cmd /c exit 0 >/dev/null 2>&1 </dev/null

echo "== tests: Windows build under Wine"
"${no_aslr[@]}" ctest --test-dir build-windows -j "$jobs" --output-on-failure --timeout 600
