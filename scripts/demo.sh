#!/usr/bin/env bash
# The demonstration: builds Parlowen, makes a simulated store-and-forward network of three
# nodes in a temporary directory and carries two files across it, showing every console screen
# of parlowen as the operator sees it.
#
#   1. Node 1 sends a file of about 200 KB to node 7 in one run (parlowen -s). The network
#      delivers it out of order, the header first; node 7's receive runs (parlowen -r) show the
#      file waiting for its parts, then joined.
#   2. Node 1 stages a second file for node 3 (parlowen -p). The demonstration steps through
#      the calendar days (with faketime): every day node 1's receive run sends one part, and
#      after the last part the header; node 3 joins the file on the last day.
#
# It ends with a table of both files (size, parts, days, SHA-256 at the source and at the
# destination) and a verdict, and exits non-zero when a file differs or any step fails. The
# temporary directory is kept, so everything can be looked at afterwards.
#
# Environment: PARLOWEN_JOBS (build jobs, default: the number of processors).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source_dir=$(pwd)
# shellcheck source=scripts/demo-build.sh
. scripts/demo-build.sh

# ---- Presentation ----

if [ -t 1 ]; then
  bold=$'\e[1m' dim=$'\e[2m' green=$'\e[32m' red=$'\e[31m' plain=$'\e[0m'
else
  bold='' dim='' green='' red='' plain=''
fi

chapter() { printf '\n%s== %s ==%s\n' "$bold" "$*" "$plain"; }
say() { printf '%s\n' "$*"; }
# Lines of a file or of standard input, indented under a marker.
indent() { awk -v mark="$1" '{ sub(/\r$/, ""); print "    " mark " " $0 }'; }

demo_dir=''
fail() {
  printf '\n%sDEMONSTRATION FAILED:%s %s\n' "$red$bold" "$plain" "$*"
  [ -n "$demo_dir" ] && printf 'Everything it made is kept in %s\n' "$demo_dir"
  exit 1
}

# ---- Build ----

chapter "Building Parlowen"
if ! bash scripts/setup.sh; then
  fail "the Debian packages that the build needs are not all installed (see above). Run
'bash scripts/setup.sh' as root (for example with sudo) to install them, then run
'bash scripts/demo.sh' again."
fi
for tool in cmake ninja faketime sha256sum awk; do
  command -v "$tool" >/dev/null 2>&1 || fail "the program '$tool' is not installed"
done
jobs=${PARLOWEN_JOBS:-$(nproc)}
say "cmake -S . -B build -G Ninja && cmake --build build --target parlowen_programs -j $jobs"
build_programs
bin="$source_dir/build/bin"
# parlowen links the C library in, which libfaketime cannot reach: the days are moved for the
# dated build beside it (dated/: the same parlowen with the shared C library, links to the rest).
[ -x "$bin/dated/parlowen" ] && bin="$bin/dated"
for program in parlowen doscmd split.exe recvzip.exe relaynet; do
  [ -x "$bin/$program" ] || fail "the build made no $bin/$program"
done
say "Built: parlowen, doscmd, split.exe, recvzip.exe and relaynet in build/bin."

started=$(date +%s%N)

# ---- The network ----

demo_dir=$(mktemp -d "${TMPDIR:-/tmp}/parlowen-demo.XXXXXX") || fail "cannot make a temporary directory"
net="$demo_dir/net"
# Drive D: is the demonstration's directory, so that every DOS path stays short
# (D:\N7\NSV\) wherever the temporary directory lies.
drives="C=/;D=$demo_dir"
comspec="$bin/doscmd"
path="$bin:/usr/bin:/bin"
if [ ${#comspec} -gt 79 ]; then
  # COMSPEC holds at most 79 characters: reach the programs through drive E: instead.
  drives="$drives;E=$bin"
  comspec='E:\DOSCMD'
fi
faketime_program=$(command -v faketime)

# Runs a command with the clean environment of an operator's session at a node.
node_env() {
  env -i HOME="$demo_dir" TZ=UTC LC_ALL=C PATH="$path" COMSPEC="$comspec" \
    PARLOWEN_DRIVES="$drives" "$@"
}

relaynet() {
  local out status
  out=$(node_env "$bin/relaynet" "$@" 2>&1)
  status=$?
  printf '%s\n' "$out" | indent '>'
  [ "$status" -eq 0 ] || fail "relaynet $* ended with exit status $status"
}

# parlowen at a node, its console shown as the operator sees it.
#   run_parlowen NODE EXPECTED_STATUS DATE|- WORDS...
# DATE (YYYY-MM-DD) runs it on that system date, through faketime.
run_count=0
run_parlowen() {
  local node=$1 expected=$2 day=$3
  shift 3
  local prompt="D:\\N$node>parlowen $*"
  local console
  console="$demo_dir/screens/$(printf '%02d' $((++run_count)))-node$node.txt"
  local output="$console.stdout"
  local prefix=()
  local when=''
  if [ "$day" != - ]; then
    prefix=("$faketime_program" "$day 12:00:00")
    when=" (system date $day)"
  fi
  printf '\n  %snode %s%s:%s %s\n' "$bold" "$node" "$when" "$plain" "$prompt"
  (cd "$demo_dir/n$node" && node_env "${prefix[@]}" "$bin/parlowen" "$@") \
    >"$output" 2>"$console" </dev/null
  local status=$?
  # The console is standard error, its lines ending in CR LF: shown without the CRs.
  indent '|' <"$console"
  if [ -s "$output" ]; then
    say "    standard output:"
    indent '|' <"$output"
  fi
  printf '    %sexit status %s%s\n' "$dim" "$status" "$plain"
  [ "$status" -eq "$expected" ] ||
    fail "node $node: parlowen $* ended with exit status $status, not $expected"
}

# parlowen-status at a node: where its transfers stand (it changes nothing).
#   run_status NODE DATE|-
run_status() {
  local node=$1 day=$2 prefix=() when=''
  if [ "$day" != - ]; then
    prefix=("$faketime_program" "$day 12:00:00")
    when=" (system date $day)"
  fi
  printf '\n  %snode %s%s:%s D:\\N%s>parlowen-status\n' "$bold" "$node" "$when" "$plain" "$node"
  local output
  output=$(cd "$demo_dir/n$node" && node_env "${prefix[@]}" "$bin/parlowen-status" </dev/null | tr -d '\r') ||
    fail "node $node: parlowen-status failed"
  printf '%s\n' "$output" | indent '|'
}

# The names in a directory, on one line.
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | paste -s -d ' '; }
show_dir() { printf '    %s: %s\n' "$2" "$(names "$1")"; }
require_file() { [ -f "$1" ] || fail "$2"; }
forbid_file() { [ ! -e "$1" ] || fail "$2"; }
sha() { sha256sum "$1" | cut -d' ' -f1; }

chapter "A network of three nodes"
say "Everything happens in $demo_dir, which is drive D: for the programs (PARLOWEN_DRIVES=$drives)."
relaynet init "$net"
for node in 1 7 3; do relaynet node "$net" "$node" "$demo_dir/n$node"; done
mkdir -p "$demo_dir/screens"
say ""
say "Each node has its relay configuration Recvzip.CFG, five lines for network 0: this node,
the network's name, the network directory, the non-source-verified files directory (NSV,
where arrivals land) and the mail directory. Node 7's:"
indent '|' <"$demo_dir/n7/Recvzip.CFG"
say ""
say "Every run has a clean environment of its own:"
say "    COMSPEC=$comspec"
say "    PATH=$path"
say "    PARLOWEN_DRIVES=$drives"
say "and the node's directory (D:\\N1, D:\\N7, D:\\N3) as its current directory, where
Recvzip.CFG is found. Below, lines marked | are parlowen's console as the operator sees it
(CR LF line ends shown as plain lines), lines marked > are the simulated network's (relaynet)."

# ---- 1. The whole-file send ----

report="$demo_dir/n1/REPORT.ZIP"
head -c 200000 /dev/urandom >"$report" || fail "cannot write $report"
report_sha=$(sha "$report")
report_size=$(stat -c %s "$report")
report_parts=$(((report_size + 30719) / 30720))

chapter "1. Node 1 sends REPORT.ZIP ($report_size bytes) to node 7 in one run"
say "REPORT.ZIP is random data made for the demonstration, in node 1's directory."
run_parlowen 1 0 - -s 7 REPORT.ZIP
forbid_file "$demo_dir/n1/REPORT.000" "the send left its part files behind"
forbid_file "$demo_dir/n1/REPORT.HDR" "the send left its header behind"
say ""
say "The send has handed the header, $report_parts parts and a notice mail to the network and
removed every temporary file. The network's queue:"
relaynet list "$net"

chapter "The network delivers the header first"
relaynet deliver "$net" --only '*.HDR'
show_dir "$demo_dir/n7/NSV" "node 7's NSV"
run_parlowen 7 0 - -r
forbid_file "$demo_dir/n7/NSV/REPORT.ZIP" "node 7 joined REPORT.ZIP before its parts arrived"
require_file "$demo_dir/n7/NSV/REPORT.HDR" "node 7 dropped the header of a file still waiting"

chapter "Four parts arrive, last one first"
relaynet deliver "$net" --only 'REPORT.0*' --reverse --first 4
show_dir "$demo_dir/n7/NSV" "node 7's NSV"
run_parlowen 7 0 - -r
forbid_file "$demo_dir/n7/NSV/REPORT.ZIP" "node 7 joined REPORT.ZIP with parts missing"
say ""
say "What node 7 waits for, without changing anything:"
run_status 7 -

chapter "The rest arrives"
relaynet deliver "$net"
show_dir "$demo_dir/n7/NSV" "node 7's NSV"
run_parlowen 7 0 - -r
require_file "$demo_dir/n7/NSV/REPORT.ZIP" "node 7 did not join REPORT.ZIP"
show_dir "$demo_dir/n7/NSV" "node 7's NSV"
report_dest_sha=$(sha "$demo_dir/n7/NSV/REPORT.ZIP")
notice=$(find "$demo_dir/n7/MAIL" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | LC_ALL=C sort | head -n 1)
[ -n "$notice" ] || fail "no notice mail reached node 7"
say ""
say "The notice mail in node 7's mail directory ($notice):"
indent '|' <"$demo_dir/n7/MAIL/$notice"

# ---- 2. The staged transfer ----

map="$demo_dir/n1/MAP.GIF"
head -c 80000 /dev/urandom >"$map" || fail "cannot write $map"
map_sha=$(sha "$map")
map_size=$(stat -c %s "$map")
map_parts=$(((map_size + 30719) / 30720))
# The set-up day, a day for each part, and a day for the rejoin header: over the new year, as
# only the month and the day are compared.
days=(2026-12-30 2026-12-31 2027-01-01 2027-01-02 2027-01-03)
[ "${#days[@]}" -eq $((map_parts + 2)) ] || fail "the calendar does not fit $map_parts parts"

chapter "2. Node 1 stages MAP.GIF ($map_size bytes, $map_parts parts) for node 3: one part a day"
say "A successful set-up ends with exit status 1. Nothing is sent yet."
run_parlowen 1 1 "${days[0]}" -p 3 MAP.GIF
require_file "$demo_dir/n1/NSV/MAP.HDR" "the set-up wrote no staged header"
say ""
say "The staged header in node 1's own NSV holds the whole state of the transfer: its kind,
the file's name and size, the next part, the node, and the month and day of the last step:"
indent '|' <"$demo_dir/n1/NSV/MAP.HDR"
show_dir "$demo_dir/n1" "node 1's directory"

say ""
say "Where node 1's staged transfer stands, on the set-up day and on the next:"
run_status 1 "${days[0]}"
run_status 1 "${days[1]}"
say ""
say "A receive run on the set-up day itself sends nothing:"
run_parlowen 1 0 "${days[0]}" -r
relaynet list "$net"

for ((d = 1; d < ${#days[@]}; d++)); do
  day=${days[$d]}
  if [ "$d" -le "$map_parts" ]; then
    chapter "Day $((d + 1)), $day: node 1 connects, its receive run sends part $((d - 1))"
  else
    chapter "Day $((d + 1)), $day: node 1 connects, all parts are out: it sends the rejoin header"
  fi
  run_parlowen 1 0 "$day" -r
  if [ "$d" -eq 1 ]; then
    say ""
    say "A second receive run on the same day does nothing for the transfer:"
    run_parlowen 1 0 "$day" -r
  fi
  relaynet deliver "$net"
  show_dir "$demo_dir/n3/NSV" "node 3's NSV"
  if [ "$d" -le "$map_parts" ]; then
    part="MAP.$(printf '%03d' $((d - 1)))"
    forbid_file "$demo_dir/n1/$part" "node 1 kept $part after sending it"
    require_file "$demo_dir/n3/NSV/$part" "$part did not reach node 3 on $day"
    [ "$(names "$demo_dir/n3/NSV" | wc -w)" -eq "$d" ] ||
      fail "node 3 holds other than the $d part(s) sent by $day"
  fi
  run_parlowen 3 0 "$day" -r
done
require_file "$demo_dir/n3/NSV/MAP.GIF" "node 3 did not join MAP.GIF"
forbid_file "$demo_dir/n1/NSV/MAP.HDR" "node 1 kept the staged header after the last step"
show_dir "$demo_dir/n3/NSV" "node 3's NSV"
map_dest_sha=$(sha "$demo_dir/n3/NSV/MAP.GIF")

# ---- The verdict ----

elapsed_ms=$((($(date +%s%N) - started) / 1000000))
elapsed=$((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000)) | cut -c1)
chapter "What arrived"
verdict=0
row() { printf '  %-10s %-6s %-7s %7s %5s %4s  %-16s  %-16s  %s\n' "$@"; }
row file mode route size parts days "SHA-256 source" "SHA-256 dest." result
check() { # file mode route size parts days source_sha dest_sha
  local result="${green}identical${plain}"
  if [ "$7" != "$8" ]; then
    result="${red}DIFFERENT${plain}"
    verdict=1
  fi
  row "$1" "$2" "$3" "$4" "$5" "$6" "${7:0:16}" "${8:0:16}" "$result"
}
check REPORT.ZIP -s "1 -> 7" "$report_size" "$report_parts" 1 "$report_sha" "$report_dest_sha"
check MAP.GIF -p "1 -> 3" "$map_size" "$map_parts" "${#days[@]}" "$map_sha" "$map_dest_sha"
say "  (days: the calendar days from the first command to the file joined at its destination)"
say ""
say "  The whole SHA-256 sums:"
say "    REPORT.ZIP  at node 1  $report_sha"
say "                at node 7  $report_dest_sha"
say "    MAP.GIF     at node 1  $map_sha"
say "                at node 3  $map_dest_sha"
say ""
say "The demonstration took $elapsed s after the build. Everything it made is kept in"
say "  $demo_dir"
say "with the nodes in n1, n7 and n3, the network's queue in net, and every console screen,
as the program wrote it (CR LF), in screens."
if [ "$verdict" -ne 0 ]; then
  fail "a file arrived different from the one sent"
fi
printf '\n%sVERDICT: both files arrived whole and identical.%s\n' "$green$bold" "$plain"
