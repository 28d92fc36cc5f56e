#!/bin/sh
# Runs $TRACED_PROGRAM under strace, its file and descriptor calls logged with their paths to
# $TRACE_LOG (default none); $TRACE_INJECT, when set, fails or kills it at one call:
# "pwrite64:error=EIO:when=7" or "fdatasync:signal=SIGKILL:when=2".
exec strace -o "${TRACE_LOG:-/dev/null}" -y -e trace=%file,%desc \
  ${TRACE_INJECT:+-e inject=$TRACE_INJECT} -- "$TRACED_PROGRAM"
