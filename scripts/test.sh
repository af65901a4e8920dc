#!/usr/bin/env bash
# Builds Parlowen twice (plain, and with AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every test of both builds with ctest; then the Windows build and its tests under Wine
# (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for variant in plain sanitize; do
  if [ "$variant" = plain ]; then dir=build; flags=(); else dir=build-sanitize; flags=(-DPARLOWEN_SANITIZE=ON); fi
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $variant build"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
done
bash scripts/test-windows.sh
