# shellcheck shell=bash
# What the scripts that run binkd daemons on loopback share (sourced, not run): a free port for
# a daemon, and the bounded stop of every daemon started.
#
# The daemons: the process ids of the daemons' process groups (each started with setsid).
daemons=()

# Stops every daemon in `daemons`: TERM to its group, up to 5 seconds to end, then KILL.
stop_daemons() {
  local pid
  for pid in "${daemons[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
  for pid in "${daemons[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null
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
