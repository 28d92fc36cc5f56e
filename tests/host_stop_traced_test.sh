#!/usr/bin/env bash
# host_stop_traced_test.sh TOLVERIN: the program answering No, sent SIGTERM by strace as it
# enters a chosen system call: the run ends with 128 + 15 at the next host call, the boot file
# old before the new one is renamed into place and new from then on, no staging file left.
# Then --help into a pipe whose reader has gone: 255, the failed write, not SIGPIPE. Exits 77
# (skipped) when strace is missing or may not trace here.
set -euo pipefail
tolverin=$1
command -v strace >/dev/null || { echo "skipped: strace is not installed"; exit 77; }
strace -qq -o /dev/null true 2>/dev/null || { echo "skipped: strace cannot trace here"; exit 77; }
fixture=$(cd "$(dirname "$0")/../examples" && pwd)/MSDOS.SYS
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
failures=0
fail() { echo "FAIL $calls: $*"; failures=$((failures + 1)); }

while read -r calls left; do
  rm -rf "${drive:?}"/* "$drive"/.[!.]* 2>/dev/null || true
  cp "$fixture" "$drive/msdos.sys"
  status=0
  TOLVERIN_DRIVE_C=$drive TOLVERIN_ANSWERS=no,ok strace -f -qq -o /dev/null -e trace="$calls" \
    -e inject="$calls":signal=SIGTERM:when=1 "$tolverin" || status=$?
  [ "$status" = 143 ] || fail "exit status $status, not 143"
  value=$(grep -a '^BootWin=' "$drive/msdos.sys" | tr -d '\r')
  case $left in
    old) [ "$value" = BootWin=1 ] || fail "the boot file is not the old one: $value" ;;
    new) [ "$value" = BootWin=0 ] || fail "the boot file is not the new one: $value" ;;
  esac
  for file in "$drive"/* "$drive"/.[!.]*; do
    [ -e "$file" ] || continue
    case ${file##*/} in msdos.sys | '$$temp$$.$$$') ;; *) fail "${file##*/} was left" ;; esac
  done
done <<'TABLE'
fsetxattr,setxattr,lsetxattr old
rename,renameat,renameat2    new
TABLE

# Output to a pipe nobody reads any more fails as a write, not by SIGPIPE.
calls=--help
mkfifo "$drive/pipe"
exec 4<>"$drive/pipe" 5>"$drive/pipe" 4<&-  # a writing end whose only reader is closed
status=0
"$tolverin" --help >&5 2>/dev/null || status=$?
exec 5>&-
[ "$status" = 255 ] || fail "exit status $status, not 255"

[ "$failures" = 0 ] && echo "signals at chosen calls: all cases passed" || exit 1
