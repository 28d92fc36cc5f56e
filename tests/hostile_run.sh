#!/bin/sh
# Runs $HOSTILE_PROGRAM bounded by $HOSTILE_SECONDS (default 10), then killed: as the user
# $HOSTILE_USER when set, under strace with the options $HOSTILE_STRACE when set, and with at
# most $HOSTILE_FILES open files when set.
set -- "$HOSTILE_PROGRAM"
if [ -n "$HOSTILE_FILES" ]; then
  set -- prlimit --nofile="$HOSTILE_FILES:$HOSTILE_FILES" -- "$@"
fi
if [ -n "$HOSTILE_STRACE" ]; then
  # shellcheck disable=SC2086 # the options are words
  set -- strace -f -o /dev/null $HOSTILE_STRACE -- "$@"
fi
if [ -n "$HOSTILE_USER" ]; then
  set -- setpriv --reuid="$HOSTILE_USER" --regid="$HOSTILE_USER" --clear-groups "$@"
fi
exec timeout -s KILL "${HOSTILE_SECONDS:-10}" "$@"
