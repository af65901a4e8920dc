#!/usr/bin/env bash
# Builds Parlowen three times (plain with g++, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a release build with clang++) and runs every test of each
# build with ctest (the plain build also runs the short soak over binkd, scripts/soak.sh); then
# the Windows build and its tests under Wine (scripts/test-windows.sh).
# Warnings are errors here (PARLOWEN_WERROR), not in a packager's build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
clang=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$clang" ]; then
  echo "scripts/test.sh needs clang++ (bash scripts/setup.sh installs it)" >&2
  exit 1
fi
for variant in plain sanitize clang; do
  case $variant in
    plain) dir=build flags=(-DPARLOWEN_SOAK_SHORT=ON) ;;
    sanitize) dir=build-sanitize flags=(-DPARLOWEN_SANITIZE=ON -DPARLOWEN_SOAK_SHORT=OFF) ;;
    clang) dir=build-clang flags=(-DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=Release
      -DPARLOWEN_SOAK_SHORT=OFF) ;;
  esac
  cmake -S . -B "$dir" -G Ninja -DPARLOWEN_WERROR=ON "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $variant build"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900 -LE system_package
  # The package installed into the system (with PARLOWEN_SYSTEM_PACKAGE_TEST=1) comes last, alone.
  ctest --test-dir "$dir" --output-on-failure --timeout 900 -L system_package
done
# g++ at -O3 warns where -O2 does not: the Release build of the whole tree must compile too.
cmake -S . -B build-release -G Ninja -DPARLOWEN_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
echo "== build: g++ Release"
cmake --build build-release -j "$jobs"
bash scripts/test-windows.sh
