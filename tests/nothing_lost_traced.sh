#!/bin/sh
# Runs $TRACED_PROGRAM under strace, its file and descriptor calls logged with their paths to
# $TRACE_LOG (default none); $TRACE_KILL, when set ("read:when=7"), kills it at that call, and
# $TRACE_INJECT, when set, tampers with calls as strace's -e inject= says, one or more separated
# by spaces ("fsync:error=EIO", "fallocate:error=EOPNOTSUPP write:retval=0:when=3");
# $TRACE_DATA, when set, adds a hex dump of the bytes of every write to the log.
injections=
for injection in $TRACE_INJECT; do injections="$injections -e inject=$injection"; done
exec strace -o "${TRACE_LOG:-/dev/null}" -y -e trace=%file,%desc \
  ${TRACE_DATA:+-e write=all} \
  ${TRACE_KILL:+-e inject=${TRACE_KILL%%:*}:signal=SIGKILL:${TRACE_KILL#*:}} \
  $injections -- "$TRACED_PROGRAM"
