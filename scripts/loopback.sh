# shellcheck shell=bash
# What the scripts that run binkd daemons on loopback share (sourced, not run): a free port for
# a daemon, and the bounded stop of every daemon started.
#
# The daemons: the process ids of the daemons' process groups (each started with setsid), each
# with its leader's start time ("PID:START", note_daemon).
daemons=()

# The start time of process PID (field 22 of its /proc stat, in clock ticks since boot), or
# nothing: with its number it tells the process from a later one that got the number again.
process_start() { awk '{ sub(/.*\) /, ""); print $20 }' "/proc/$1/stat" 2>/dev/null; }
# Notes the daemon just started in the background: note_daemon "$!".
note_daemon() { daemons+=("$1:$(process_start "$1")"); }
# Whether the process group PID with the leader's start time START is still the one noted: its
# leader is that process, or the leader is gone and members are left (while a group has members
# its number goes to no other process). A number the system gave to another process since (a
# compiler's group that a parallel build started, say) is never signalled.
group_is_ours() {
  local pid=$1 start=$2
  [ -n "$start" ] || return 1
  [ "$(process_start "$pid")" = "$start" ] && return 0
  [ ! -e "/proc/$pid" ] && [ -n "$(pgrep -g "$pid" 2>/dev/null)" ]
}

# Stops every daemon in `daemons`: TERM to its group, up to 5 seconds to end, then KILL.
stop_daemons() {
  local entry pid start
  for entry in ${daemons[@]+"${daemons[@]}"}; do
    pid=${entry%%:*} start=${entry#*:}
    group_is_ours "$pid" "$start" && kill -TERM -- "-$pid" 2>/dev/null
  done
  for entry in ${daemons[@]+"${daemons[@]}"}; do
    pid=${entry%%:*} start=${entry#*:}
    for _ in $(seq 50); do [ "$(process_start "$pid")" = "$start" ] || break; sleep 0.1; done
    group_is_ours "$pid" "$start" && kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  daemons=()
}

# free_port [TAKEN...]: a loopback port nothing listens on and none of TAKEN, below the range the
# system takes the local ports of outgoing connections from (a poll's or a probe's own end could
# otherwise hold the port a daemon is about to listen on).
free_port() {
  local low p
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  [ "${low:-0}" -gt 12000 ] 2>/dev/null || low=32768
  for _ in $(seq 200); do
    p=$((10000 + RANDOM % (low - 10000)))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && [[ " $* " != *" $p "* ]]; then
      echo "$p"
      return 0
    fi
  done
  return 1
}
