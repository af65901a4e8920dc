#!/usr/bin/env bash
# Parlowen over binkp: builds Parlowen, makes two nodes of a binkp network in a temporary
# directory, starts a binkd daemon for each on loopback ports of its own choosing, and carries
# two files from node 1 to node 7.
#
#   1. Node 1 sends REPORT.ZIP (about 200 KB) with parlowen -s. Node 7 polls node 1
#      (binkd -p -P 1:1/1); binkd runs node 7's hook after the session, which moves the
#      arrivals into node 7's NSV directory and joins the file.
#   2. Node 1 stages MAP.GIF (3 parts) with parlowen -p. On each of four faked days node 1's
#      daily run (the hook, as cron runs it) sends the next step and node 7 polls.
#   3. crashmail tosses node 7's netmail: the notice of the first file, as written.
#
# It ends with a table of both files and a verdict, exits non-zero when a file differs or a
# step fails, and stops both daemons at the end, also when a step fails. The temporary
# directory is kept, with each node's binkd.log and hook.log.
#
# Environment: PARLOWEN_JOBS (build jobs, default: the number of processors).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source_dir=$(pwd)
# shellcheck source=scripts/demo-build.sh
. scripts/demo-build.sh

if [ -t 1 ]; then
  bold=$'\e[1m' green=$'\e[32m' red=$'\e[31m' plain=$'\e[0m'
else
  bold='' green='' red='' plain=''
fi
chapter() { printf '\n%s== %s ==%s\n' "$bold" "$*" "$plain"; }
say() { printf '%s\n' "$*"; }
indent() { awk -v mark="$1" '{ sub(/\r$/, ""); print "    " mark " " $0 }'; }

demo_dir=''
# shellcheck source=scripts/loopback.sh
. scripts/loopback.sh
trap stop_daemons EXIT
trap 'exit 130' INT TERM
fail() {
  printf '\n%sDEMONSTRATION FAILED:%s %s\n' "$red$bold" "$plain" "$*"
  [ -n "$demo_dir" ] && printf 'Everything it made is kept in %s\n' "$demo_dir"
  exit 1
}

# ---- Build ----

chapter "Building Parlowen"
bash scripts/setup.sh || fail "the Debian packages that the build needs are not all installed
(see above): run 'bash scripts/setup.sh' as root, then this again."
for tool in cmake ninja faketime sha256sum binkd crashmail flock setsid timeout; do
  command -v "$tool" >/dev/null 2>&1 || PATH="$PATH:/usr/sbin" command -v "$tool" >/dev/null 2>&1 ||
    fail "the program '$tool' is not installed"
done
binkd=$(PATH="$PATH:/usr/sbin" command -v binkd)
jobs=${PARLOWEN_JOBS:-$(nproc)}
build_programs
bin="$source_dir/build/bin"
# parlowen links the C library in, which libfaketime cannot reach: the days are moved for the
# dated build beside it (dated/: the same parlowen with the shared C library, links to the rest).
[ -x "$bin/dated/parlowen" ] && bin="$bin/dated"
hook="$source_dir/scripts/parlowen-binkd-hook"

# ---- Two nodes ----

demo_dir=$(mktemp -d "${TMPDIR:-/tmp}/parlowen-binkp.XXXXXX") || fail "cannot make a temporary directory"
drives="C=/;D=$demo_dir"

declare -A port
port[1]=$(free_port) || fail "no free loopback port"
port[7]=$(free_port "${port[1]}") || fail "no free loopback port"

# The files of node N, which talks to node OTHER.
make_node() {
  local n=$1 other=$2 dir="$demo_dir/n$1"
  mkdir -p "$dir"/{NET,NSV,MAIL,OUTB,IN,INTMP} || fail "cannot make $dir"
  printf '%s\r\nBINKP\r\nD:\\N%s\\NET\\\r\nD:\\N%s\\NSV\\\r\nD:\\N%s\\MAIL\\\r\n' "$n" "$n" "$n" "$n" \
    >"$dir/Recvzip.CFG"
  cat >"$dir/NET/BINKP.CFG" <<EOF
# Node $n of the demonstration network
address 1:1/$n
outbound $dir/OUTB
node $other 1:1/$other
EOF
  cat >"$dir/binkd.cfg" <<EOF
domain parlonet $dir/OUTB 1
address 1:1/$n@parlonet
sysname "Parlowen demonstration node $n"
sysop "Sysop"
location "loopback"
nodeinfo 115200,TCP,BINKP
iport ${port[$n]}
pid-file $dir/binkd.pid
log $dir/binkd.log
loglevel 4
conlog 0
inbound $dir/IN
inbound-nonsecure $dir/IN
temp-inbound $dir/INTMP
exec "$hook $dir/hook.conf" *
node 1:1/$other@parlonet 127.0.0.1:${port[$other]} demo-secret
EOF
  cat >"$dir/hook.conf" <<EOF
PARLOWEN_BIN=$bin
NODE_DIR=$dir
INBOUND=$dir/IN
RECVZIP=D:\\N$n\\Recvzip.CFG
WWIV_NET=0
PARLOWEN_DRIVES=$drives
LOG=$dir/hook.log
LOCK_WAIT=60
EOF
}
make_node 1 7
make_node 7 1

node_env() {
  env -i HOME="$demo_dir" TZ=UTC LC_ALL=C PATH="$bin:/usr/bin:/bin" COMSPEC="$bin/doscmd" \
    PARLOWEN_DRIVES="$drives" WWIV_NET=0 "$@"
}

start_daemon() {
  local n=$1
  (cd "$demo_dir/n$n" && exec setsid env -i HOME="$demo_dir" TZ=UTC LC_ALL=C PATH="$bin:/usr/bin:/bin" \
    "$binkd" -s "$demo_dir/n$n/binkd.cfg") \
    >"$demo_dir/n$n/daemon.out" 2>&1 &
  note_daemon "$!"
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/${port[$n]}") 2>/dev/null && return 0
    sleep 0.1
  done
  fail "binkd of node $n does not listen on port ${port[$n]}: $(cat "$demo_dir/n$n/daemon.out")"
}

chapter "Two nodes, a binkd daemon each"
say "Everything happens in $demo_dir (drive D: for the programs)."
start_daemon 1
start_daemon 7
say "binkd of node 1 (1:1/1) listens on 127.0.0.1:${port[1]}, of node 7 (1:1/7) on 127.0.0.1:${port[7]}."
say "Node 1's BINKP.CFG, which makes recvzip.exe queue into binkd's outbound:"
indent '|' <"$demo_dir/n1/NET/BINKP.CFG"

# parlowen at a node: run_parlowen NODE EXPECTED DATE|- WORDS...
run_parlowen() {
  local n=$1 expected=$2 day=$3
  shift 3
  local prefix=() when=''
  [ "$day" != - ] && prefix=(faketime "$day 12:00:00") when=" (system date $day)"
  printf '\n  %snode %s%s:%s parlowen %s\n' "$bold" "$n" "$when" "$plain" "$*"
  (cd "$demo_dir/n$n" && node_env RECVZIP="D:\\N$n\\Recvzip.CFG" "${prefix[@]}" "$bin/parlowen" "$@") \
    2>"$demo_dir/console.txt" </dev/null
  local status=$?
  indent '|' <"$demo_dir/console.txt"
  [ "$status" -eq "$expected" ] || fail "node $n: parlowen $* ended with exit status $status, not $expected"
}

# Node 7 polls node 1; node 7's hook runs after the session when files arrived.
poll() {
  local lines_before
  lines_before=$(wc -l <"$demo_dir/n7/hook.log" 2>/dev/null || echo 0)
  say ""
  say "  node 7: binkd -p -P 1:1/1@parlonet (poll node 1)"
  (cd "$demo_dir/n7" && node_env timeout -k 5 60 "$binkd" -p -P 1:1/1@parlonet "$demo_dir/n7/binkd.cfg") \
    >/dev/null 2>&1 || fail "node 7's poll of node 1 failed (see $demo_dir/n7/binkd.log)"
  grep -E '(rcvd|sent):' "$demo_dir/n7/binkd.log" | tail -n +$((${received_lines:-0} + 1)) | indent 'binkd'
  received_lines=$(grep -cE '(rcvd|sent):' "$demo_dir/n7/binkd.log")
  [ -f "$demo_dir/n7/hook.log" ] && tail -n +$((lines_before + 1)) "$demo_dir/n7/hook.log" | indent 'hook'
}

sha() { sha256sum "$1" | cut -d' ' -f1; }

# ---- 1. The whole-file send ----

head -c 200000 /dev/urandom >"$demo_dir/n1/REPORT.ZIP"
chapter "1. Node 1 sends REPORT.ZIP (200000 bytes) to node 7 with -s"
run_parlowen 1 0 - -s 7 REPORT.ZIP
say ""
say "In node 1's outbound for node 7: $(find "$demo_dir/n1/OUTB" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | paste -s -d ' '); the flow file's first lines:"
head -n 3 "$demo_dir/n1/OUTB/00010007.flo" | indent '|'
poll
[ -f "$demo_dir/n7/NSV/REPORT.ZIP" ] || fail "node 7 did not join REPORT.ZIP"

# ---- 2. The staged transfer ----

head -c 70000 /dev/urandom >"$demo_dir/n1/MAP.GIF"
days=(2026-12-30 2026-12-31 2027-01-01 2027-01-02 2027-01-03)
chapter "2. Node 1 stages MAP.GIF (70000 bytes, 3 parts) for node 7 with -p"
run_parlowen 1 1 "${days[0]}" -p 7 MAP.GIF
for ((d = 1; d < ${#days[@]}; d++)); do
  chapter "Day $d (${days[$d]}): node 1's daily run, then node 7 polls"
  lines_before=$(wc -l <"$demo_dir/n1/hook.log" 2>/dev/null || echo 0)
  (node_env faketime "${days[$d]} 12:00:00" "$hook" "$demo_dir/n1/hook.conf") ||
    fail "node 1's daily run failed (see $demo_dir/n1/hook.log)"
  tail -n +$((lines_before + 1)) "$demo_dir/n1/hook.log" | indent 'hook'
  poll
done
[ -f "$demo_dir/n7/NSV/MAP.GIF" ] || fail "node 7 did not join MAP.GIF"

# ---- 3. The notice ----

chapter "3. crashmail tosses node 7's netmail"
toss="$demo_dir/n7/toss"
mkdir -p "$toss"/{tmp,out,NETMAIL,BAD}
cat >"$toss/crashmail.prefs" <<EOF
SYSOP "Sysop"
LOGFILE "$toss/crashmail.log"
LOGLEVEL 3
DUPEFILE "$toss/dupes" 200
DUPEMODE IGNORE
INBOUND "$demo_dir/n7/IN"
OUTBOUND "$toss/out"
TEMPDIR "$toss/tmp"
CREATEPKTDIR "$toss/tmp"
PACKETDIR "$toss/tmp"
STATSFILE "$toss/stats"
DEFAULTZONE 1
AKA 1:1/7
DOMAIN "parlonet"
NETMAIL "NETMAIL" 1:1/7 MSG "$toss/NETMAIL"
AREA "BAD" 1:1/7 MSG "$toss/BAD"
EOF
(cd "$toss" && timeout 60 crashmail SETTINGS "$toss/crashmail.prefs" TOSS) >/dev/null ||
  fail "crashmail failed (see $toss/crashmail.log)"
messages=("$toss/NETMAIL"/*.msg)
message=${messages[0]}
[ -f "$message" ] || fail "crashmail tossed no netmail"
say "The message in node 7's netmail area ($(basename "$message")), its text without kludge lines:"
tail -c +191 "$message" | tr '\r' '\n' | tr -d '\000' | grep -v $'^\x01' | grep -v '^$' | indent '|'
grep -q 'You Have Recieved in 7 Part(s) the file REPORT.ZIP.' "$message" || fail "the notice's text is not as written"

# ---- Verdict ----

stop_daemons
chapter "Result"
ok=1
printf '    %-10s %8s %-64s %s\n' file bytes "SHA-256 at node 1 / at node 7" ""
for name in REPORT.ZIP MAP.GIF; do
  source_sha=$(sha "$demo_dir/n1/$name")
  dest_sha=$(sha "$demo_dir/n7/NSV/$name")
  verdict=same
  [ "$source_sha" = "$dest_sha" ] || { verdict=DIFFERENT; ok=0; }
  printf '    %-10s %8s %s\n    %-10s %8s %s %s\n' "$name" "$(stat -c %s "$demo_dir/n1/$name")" \
    "$source_sha" "" "" "$dest_sha" "$verdict"
done
left=$(find "$demo_dir/n1/NET/SPOOL" "$demo_dir"/n?/OUTB "$demo_dir"/n?/INTMP -type f | wc -l)
say "    files left in spools, outbounds and temporary inbounds: $left"
[ "$left" -eq 0 ] || ok=0
[ "$ok" -eq 1 ] || fail "a file differs, or something was left behind"
printf '\n%sBoth files arrived whole over binkp; both binkd daemons are stopped.%s\n' "$green$bold" "$plain"
say "Logs: $demo_dir/n1/binkd.log, $demo_dir/n7/binkd.log, $demo_dir/n1/hook.log, $demo_dir/n7/hook.log"
