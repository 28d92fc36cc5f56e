#!/bin/sh
# Runs $TRACED_PROGRAM under strace, its file and descriptor calls logged with their paths to
# $TRACE_LOG (default none); $TRACE_KILL, when set ("read:when=7"), kills it at that call, and
# $TRACE_INJECT, when set, tampers with calls as strace's -e inject= says ("fsync:error=EIO");
# $TRACE_DATA, when set, adds a hex dump of the bytes of every write to the log.
exec strace -o "${TRACE_LOG:-/dev/null}" -y -e trace=%file,%desc \
  ${TRACE_DATA:+-e write=all} \
  ${TRACE_KILL:+-e inject=${TRACE_KILL%%:*}:signal=SIGKILL:${TRACE_KILL#*:}} \
  ${TRACE_INJECT:+-e inject=$TRACE_INJECT} -- "$TRACED_PROGRAM"
