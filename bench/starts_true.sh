#!/usr/bin/env bash
# The process-start floor of a whole transfer of 100 parts: 212 starts of /bin/true, one after
# the other, from the same shell that runs a transfer (two starts a part, and the dozen of its
# ends and the rejoin).
set -euo pipefail
for ((i = 0; i < 212; i++)); do /bin/true; done
