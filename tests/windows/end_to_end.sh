#!/usr/bin/env bash
# End-to-end tests of the Windows programs under Wine, with Wine's own cmd.exe as COMSPEC: a
# simulated network of nodes in a temporary directory, sends delivered by relaynet.exe and joined
# at the destination, every joined file compared with the original byte for byte.
#
#   end_to_end.sh BIN_DIR CASE     CASE: sizes, staged, cancel, refusals, relay-missing, resend,
#                                        heal, mixed
#
# WINEPREFIX and WINEDEBUG come from the caller (scripts/test-windows.sh starts one wineserver
# for the whole run). The case "mixed" also needs PARLOWEN_LINUX_BIN_DIR, the Linux build's bin.
set -euo pipefail
# Wine's programs start with Linux's address-space randomization off (scripts/test-windows.sh
# tells why): a run started without it starts again under setarch -R.
if [ $((0x$(cat /proc/self/personality) & 0x0040000)) -eq 0 ] &&
  setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R bash "$0" "$@"
fi

bin=$(cd "$1" && pwd)
case_name=$2
work=$(mktemp -d /tmp/plwXXXXX)
log=$work/log
last=$work/last  # the console and output of the latest run
# At the end: the latest runs when something failed, and the work directory removed.
finish() {
  local status=$?
  if [ "$status" -ne 0 ]; then echo "--- last runs:"; tail -n 60 "$log"; fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
checks=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  exit 1
}

check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what=$1
  shift
  "$@" || fail "$what"
  checks=$((checks + 1))
}

# The Windows path of a host path: Wine's drive Z: is the host's root.
win() {
  local path=$1
  echo "Z:${path//\//\\}"
}

# run DIR STATUS PROGRAM ARGS...: runs a Windows program in DIR under Wine, its console and
# output kept in $last and added to the log, and checks its exit status.
run() {
  local dir=$1 want=$2
  shift 2
  local got=0
  local dated=()
  if [ -n "${run_date:-}" ]; then
    # libfaketime reaches Wine's programs: GetLocalTime reads the moved date.
    dated=(env LD_PRELOAD="$faketime_lib" FAKETIME="@$run_date 12:00:00"
      FAKETIME_DONT_FAKE_MONOTONIC=1)
  fi
  echo "== (in $dir${run_date:+, on $run_date}) $*" >>"$log"
  (cd "$dir" && "${dated[@]}" wine "$@") >"$last" 2>&1 </dev/null || got=$?
  cat "$last" >>"$log"
  [ "$got" -eq "$want" ] || fail "$* in $dir ended with $got, not $want"
}

# on_date YYYY-MM-DD run ...: the run on that local date, at noon.
on_date() {
  local run_date=$1
  shift
  "$@"
}
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1

# The programs are found along the Windows PATH (Wine puts WINEPATH first).
export WINEPATH
WINEPATH=$(win "$bin")

net=$work/net
make_network() {  # make_network NODE...: the network and its nodes, each at $work/nNODE
  run "$work" 0 "$bin/relaynet.exe" init "$(win "$net")"
  for node in "$@"; do
    run "$work" 0 "$bin/relaynet.exe" node "$(win "$net")" "$node" "$(win "$work/n$node")"
  done
}

deliver() {
  run "$work" 0 "$bin/relaynet.exe" deliver "$(win "$net")" "$@"
}

queued_items() {
  find "$net" -maxdepth 1 -name '*.ITM' | wc -l
}

# Every file below a directory with its checksum: equal listings mean nothing changed.
listing() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}

# What only the sent file itself may leave at the sender: no part, no header, no answer file.
sender_is_clean() {
  local dir=$1 base=$2
  local left
  left=$(cd "$dir" && find . -maxdepth 2 -type f -iname "$base.0??" -o -maxdepth 2 -type f -iname '*.HDR' -o -maxdepth 2 -type f -iname 'Message.KVT')
  [ -z "$left" ] || { echo "left at the sender: $left" >&2; return 1; }
}

case_sizes() {
  make_network 1 7
  local size=0 round=0
  for size in 1 30720 30721 307205; do
    round=$((round + 1))
    local name="DATA$round.BIN"
    head -c "$size" /dev/urandom >"$work/n1/$name"
    run "$work/n1" 0 "$bin/parlowen.exe" -s 7 "$name"
    check "$name: the sender keeps only the file" sender_is_clean "$work/n1" "DATA$round"
    if [ "$size" -eq 307205 ]; then
      # Arrival in reverse order, and a part in lower case, as another system may write it.
      deliver --reverse
      mv "$work/n7/NSV/DATA$round.004" "$work/n7/NSV/data$round.004"
    else
      deliver
    fi
    check "$name: everything was delivered" test "$(queued_items)" -eq 0
    run "$work/n7" 0 "$bin/parlowen.exe" -r
    check "$name ($size bytes) arrives joined byte for byte" cmp "$work/n1/$name" "$work/n7/NSV/$name"
    check "$name: parts and header are gone at the destination" \
      test "$(find "$work/n7/NSV" -mindepth 1 -maxdepth 1 -iname "DATA$round.*" | wc -l)" -eq 1
    check "$name: the notice arrived under a name of its own" test -f "$work/n7/MAIL/00000001.KVT"
    rm "$work/n7/MAIL/00000001.KVT"
  done
}

case_staged() {
  make_network 1 7
  head -c 71000 /dev/urandom >"$work/n1/STAGE.DAT"
  on_date 2026-03-01 run "$work/n1" 1 "$bin/parlowen.exe" -p 7 STAGE.DAT
  check "the set-up makes three parts" test -f "$work/n1/STAGE.002"
  check "the set-up deletes its answers to Split" \
    test -z "$(cd "$work/n1" && find . -maxdepth 1 -iname 'SEND.HDR')"
  # parlowen-status tells the day's step before the run takes it, and changes nothing.
  local before
  before=$(listing "$work/n1")
  on_date 2026-03-01 run "$work/n1" 0 "$bin/parlowen-status.exe"
  grep -q "not due today" "$last" || fail "the status on the set-up day does not say: not due today"
  on_date 2026-03-02 run "$work/n1" 0 "$bin/parlowen-status.exe"
  grep -q "STAGE.HDR: staged transfer of STAGE.DAT to node 7, 71000 bytes in 3 parts" "$last" ||
    fail "the status does not show the staged transfer"
  grep -q "due today: the next -r sends part 1" "$last" || fail "the status does not say: due today"
  check "the status changed nothing" test "$(listing "$work/n1")" = "$before"
  local day part=0
  for day in 02 03 04 05; do
    on_date "2026-03-$day" run "$work/n1" 0 "$bin/parlowen.exe" -r
    if [ $part -lt 3 ]; then
      check "day $day: part $part is gone at the sender" test ! -e "$work/n1/STAGE.00$part"
      part=$((part + 1))
    fi
  done
  # A fifth day has nothing left to send.
  on_date 2026-03-06 run "$work/n1" 0 "$bin/parlowen.exe" -r
  check "no part and no rejoin header are left at the sender" \
    test -z "$(cd "$work/n1" && find . -maxdepth 1 -iname 'STAGE.0??' -o -maxdepth 1 -iname 'STAGE.HDR')"
  check "the staged header is gone" test -z "$(ls "$work/n1/NSV")"
  run "$work/n1" 0 "$bin/parlowen-status.exe"
  grep -q "nothing waiting" "$last" || fail "the status after the transfer does not say: nothing waiting"
  check "three parts and the rejoin header were queued" test "$(queued_items)" -eq 4
  deliver
  run "$work/n7" 0 "$bin/parlowen.exe" -r
  check "the staged file arrives joined byte for byte" cmp "$work/n1/STAGE.DAT" "$work/n7/NSV/STAGE.DAT"
  check "parts and header are gone at the destination" test "$(ls "$work/n7/NSV")" = STAGE.DAT
}

# A staged transfer ended by parlowen-cancel after its first part: one line for each file it
# removes, nothing of the transfer left, no later step; a second cancel is refused.
case_cancel() {
  make_network 1 7
  head -c 71000 /dev/urandom >"$work/n1/STAGE.DAT"
  on_date 2026-03-01 run "$work/n1" 1 "$bin/parlowen.exe" -p 7 STAGE.DAT
  on_date 2026-03-02 run "$work/n1" 0 "$bin/parlowen.exe" -r
  run "$work/n1" 0 "$bin/parlowen-cancel.exe" STAGE.DAT
  check "the cancel says one line for each of the four files" test "$(grep -c '^removed ' "$last")" -eq 4
  check "nothing of the transfer is left" \
    test -z "$(cd "$work/n1" && find . -maxdepth 1 -iname 'STAGE.0??' -o -maxdepth 1 -iname 'STAGE.STG')"
  check "the staged header is gone" test -z "$(ls "$work/n1/NSV")"
  on_date 2026-03-03 run "$work/n1" 0 "$bin/parlowen.exe" -r
  grep -q "Segment" "$last" && fail "a step was taken after the cancel"
  run "$work/n1" 0 "$bin/parlowen-status.exe"
  grep -q "nothing waiting" "$last" || fail "the status after the cancel does not say: nothing waiting"
  grep -q "STAGE.DAT to node 7 (transfer .*, 3 parts): cancelled on " "$last" ||
    fail "the status does not show the transfer cancelled"
  run "$work/n1" 1 "$bin/parlowen-cancel.exe" STAGE.DAT
  check "the file itself stays" test -f "$work/n1/STAGE.DAT"
}

case_refusals() {
  make_network 1 7
  head -c 100 /dev/urandom >"$work/n1/OWN.HDR"
  : >"$work/n1/EMPTY.TXT"
  head -c 5000 /dev/urandom >"$work/n1/KEEP.TXT"
  local before
  before=$(listing "$work")
  local refused
  for refused in MISSING.TXT EMPTY.TXT OWN.HDR 'K*.TXT'; do
    run "$work/n1" 1 "$bin/parlowen.exe" -s 7 "$refused"
    grep -q "Can not send" "$last" || fail "$refused: no clear line"
    on_date 2026-03-01 run "$work/n1" 1 "$bin/parlowen.exe" -p 7 "$refused"
    grep -q "Can not send" "$last" || fail "$refused: no clear line"
    check "$refused: nothing written anywhere" test "$(listing "$work" | grep -v ' ./l')" = "$(echo "$before" | grep -v ' ./l')"
  done
}

case_relay_missing() {
  make_network 1 7
  # Split is on the PATH, the relay tool is not.
  mkdir "$work/tools"
  cp "$bin/split.exe" "$work/tools/"
  WINEPATH=$(win "$work/tools")
  head -c 40000 /dev/urandom >"$work/n1/LOST.BIN"
  run "$work/n1" 1 "$bin/parlowen.exe" -s 7 LOST.BIN
  grep -q "the relay tool failed" "$last" || fail "no clear line about the relay tool"
  check "nothing is left at the sender" sender_is_clean "$work/n1" LOST
  check "the file itself is kept" test -s "$work/n1/LOST.BIN"
  check "nothing was queued" test "$(queued_items)" -eq 0
  # The staged set-up needs no relay tool; its first step does, keeps its part for the next, and
  # ends the run with status 1, which parlowen-status explains.
  on_date 2026-03-01 run "$work/n1" 1 "$bin/parlowen.exe" -p 7 LOST.BIN
  on_date 2026-03-02 run "$work/n1" 1 "$bin/parlowen.exe" -r
  check "the part that could not be sent is kept" test -f "$work/n1/LOST.000"
  on_date 2026-03-02 run "$work/n1" 0 "$bin/parlowen-status.exe"
  grep -q "failing since 2 March (today)" "$last" || fail "the status does not say since when it fails"
  WINEPATH=$(win "$bin")
  on_date 2026-03-03 run "$work/n1" 0 "$bin/parlowen.exe" -r
  check "it goes out at the next run" test ! -e "$work/n1/LOST.000"
  check "one part was queued" test "$(queued_items)" -eq 1
}

# A part lost on the way: parlowen-status at the destination names the command, which the
# sender runs through cmd.exe; the next delivery and -r join the file.
case_resend() {
  make_network 1 7
  head -c 100000 /dev/urandom >"$work/n1/LOST.ZIP"
  run "$work/n1" 0 "$bin/parlowen.exe" -s 7 LOST.ZIP
  deliver
  rm "$work/n7/NSV/LOST.001"
  run "$work/n7" 0 "$bin/parlowen.exe" -r
  run "$work/n7" 0 "$bin/parlowen-status.exe"
  local command
  command=$(tr -d '\r' <"$last" | sed -n 's/^    parlowen-resend //p')
  check "the status names the resend of .001" test "${command%% --check *}" = "7 LOST.ZIP .001"
  local before
  before=$(listing "$work/n1")
  # shellcheck disable=SC2086 # the command's words, as the status gives them
  run "$work/n1" 0 "$bin/parlowen-resend.exe" $command
  check "the resend leaves nothing at the sender" test "$(listing "$work/n1")" = "$before"
  check "one part was queued" test "$(queued_items)" -eq 1
  deliver
  run "$work/n7" 0 "$bin/parlowen.exe" -r
  check "the file arrives joined byte for byte" cmp "$work/n1/LOST.ZIP" "$work/n7/NSV/LOST.ZIP"
}

# The loop of replies between two Windows nodes, with nothing run but -r: a part lost on the
# way is asked for on the next day, served by the sender's -r and joined, and the receipt of
# the join reaches the sender's record. A request the relay tool does not take (none on the
# PATH) leaves the console of -r as it is and is reported by parlowen-status.
case_heal() {
  make_network 1 7
  head -c 100000 /dev/urandom >"$work/n1/HEAL.ZIP"
  on_date 2026-03-01 run "$work/n1" 0 "$bin/parlowen.exe" -s 7 HEAL.ZIP
  deliver
  rm "$work/n7/NSV/HEAL.001"
  on_date 2026-03-01 run "$work/n7" 0 "$bin/parlowen.exe" -r
  check "no request on the day of arrival" test "$(queued_items)" -eq 0
  mkdir "$work/tools"
  WINEPATH=$(win "$work/tools")
  on_date 2026-03-02 run "$work/n7" 0 "$bin/parlowen.exe" -r
  local refused
  refused=$(cat "$last")
  check "a request the relay tool did not take is not queued" test "$(queued_items)" -eq 0
  on_date 2026-03-02 run "$work/n7" 0 "$bin/parlowen-status.exe"
  grep -q "replies not sent: the last 1" "$last" || fail "the status does not name the request not sent"
  grep -q "request for parts .001 of HEAL.ZIP (transfer .*) not taken by the relay tool for node 1" "$last" ||
    fail "the status does not say which request was not taken"
  WINEPATH=$(win "$bin")
  on_date 2026-03-02 run "$work/n7" 0 "$bin/parlowen.exe" -r
  check "the refused request added no console line" test "$(cat "$last")" = "$refused"
  check "the request is queued by the next run" test "$(queued_items)" -eq 1
  on_date 2026-03-02 run "$work/n7" 0 "$bin/parlowen-status.exe"
  grep -q "HEAL.ZIP from node 1 (transfer .*): asked for .001 on 2 March 2026" "$last" ||
    fail "the status does not show the request"
  deliver
  local before
  before=$(listing "$work/n1")
  on_date 2026-03-02 run "$work/n1" 0 "$bin/parlowen.exe" -r
  check "the sender's -r served the request: one part queued" test "$(queued_items)" -eq 1
  check "the served request leaves nothing at the sender" test "$(listing "$work/n1" | grep -v ' ./NSV/')" = "$(echo "$before" | grep -v ' ./NSV/')"
  deliver
  on_date 2026-03-03 run "$work/n7" 0 "$bin/parlowen.exe" -r
  check "the file arrives joined byte for byte" cmp "$work/n1/HEAL.ZIP" "$work/n7/NSV/HEAL.ZIP"
  check "the receipt is queued" test "$(queued_items)" -eq 1
  deliver
  on_date 2026-03-03 run "$work/n1" 0 "$bin/parlowen.exe" -r
  check "the receipt is taken and removed" test -z "$(ls "$work/n1/NSV")"
  on_date 2026-03-03 run "$work/n1" 0 "$bin/parlowen-status.exe"
  grep -q "HEAL.ZIP to node 7 (transfer .*, 4 parts): joined at the node on 3 March 2026" "$last" ||
    fail "the sender's status does not show the join"
}

case_mixed() {
  local linux=${PARLOWEN_LINUX_BIN_DIR:?the case mixed needs PARLOWEN_LINUX_BIN_DIR}
  # A Linux node 2 and a Windows node 7 on one network directory.
  run "$work" 0 "$bin/relaynet.exe" init "$(win "$net")"
  run "$work" 0 "$bin/relaynet.exe" node "$(win "$net")" 7 "$(win "$work/n7")"
  "$linux/relaynet" node "$net" 2 "$work/n2" >>"$log"
  head -c 65000 /dev/urandom >"$work/n2/CROSS.BIN"
  (cd "$work/n2" && env PATH="$linux:/usr/bin:/bin" COMSPEC="$linux/doscmd" "$linux/parlowen" -s 7 CROSS.BIN) >>"$log" 2>&1
  # The Linux relaynet cannot reach the Windows node's directory; relaynet.exe carries it.
  deliver
  run "$work/n7" 0 "$bin/parlowen.exe" -r
  check "Linux to Windows: joined byte for byte" cmp "$work/n2/CROSS.BIN" "$work/n7/NSV/CROSS.BIN"
  head -c 33000 /dev/urandom >"$work/n7/BACK.BIN"
  run "$work/n7" 0 "$bin/parlowen.exe" -s 2 BACK.BIN
  "$linux/relaynet" deliver "$net" >>"$log"
  (cd "$work/n2" && env PATH="$linux:/usr/bin:/bin" COMSPEC="$linux/doscmd" "$linux/parlowen" -r) >>"$log" 2>&1
  check "Windows to Linux: joined byte for byte" cmp "$work/n7/BACK.BIN" "$work/n2/NSV/BACK.BIN"
}

case "$case_name" in
  sizes) case_sizes ;;
  staged) case_staged ;;
  cancel) case_cancel ;;
  refusals) case_refusals ;;
  relay-missing) case_relay_missing ;;
  resend) case_resend ;;
  heal) case_heal ;;
  mixed) case_mixed ;;
  *) fail "unknown case" ;;
esac
echo "$case_name: $checks checks passed"
