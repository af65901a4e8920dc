#!/bin/sh
# A command interpreter for tests: records the one command tail it is given, a line each, in
# $PARLOWEN_COMMAND_LOG, then hands it on to the real interpreter unchanged.
printf '%s\n' "$1" >> "$PARLOWEN_COMMAND_LOG"
exec "$PARLOWEN_REAL_COMSPEC" "$@"
