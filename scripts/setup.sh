#!/usr/bin/env bash
# Installs the Debian packages that building and testing Parlowen need, when any is missing.
# Run as root (CI does); otherwise it only names what is missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev faketime libfaketime strace tmux
  wine wine64 g++-mingw-w64-x86-64-posix googletest binkd crashmail groff-base dpkg-dev lintian
  shellcheck logrotate util-linux mandoc)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "All ${#packages[@]} Debian packages that the build and tests need are installed."
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]} (install them as root: apt-get install ${missing[*]})" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" </dev/null
