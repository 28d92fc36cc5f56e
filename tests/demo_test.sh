#!/usr/bin/env bash
# demo_test.sh TOLVERIN OUT: examples/demo.sh, as make run calls it, in a build directory of its
# own in OUT: answered by a script, both files switch; with neither a terminal nor a display, it
# says so once and fails. Exits 77 (skipped) when setfattr is not installed.
set -euo pipefail
tolverin=$1 out=$2
command -v setfattr >/dev/null || { echo "skipped: setfattr is not installed"; exit 77; }
demo=$(cd "$(dirname "$0")/../examples" && pwd)/demo.sh
rm -rf "$out" && mkdir -p "$out"
ln -s "$tolverin" "$out/tolverin"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Scripted: the plan first, then both runs, each file switched and its attributes kept.
if env -u DISPLAY TOLVERIN_ANSWERS=no,ok setsid bash "$demo" "$out" </dev/null \
  >"$out/scripted.out" 2>&1; then
  head -1 "$out/scripted.out" | grep -q "^The demo makes a drive C:" || fail "no plan first"
  grep -a -q $'^BootWin=0\r$' "$out/demo-drive/MSDOS.SYS" || fail "MSDOS.SYS not switched"
  grep -a -q $'^BootWin=1\r$' "$out/demo-drive/MSDOS.W40" || fail "MSDOS.W40 not switched"
  [ "$(grep -c 'attributes 0x27, -r--r--r--' "$out/scripted.out")" = 2 ] || fail "attributes lost"
else
  fail "scripted demo failed: $(cat "$out/scripted.out")"
fi

# Neither a terminal (setsid) nor a display: one message, a failure, no run of the program.
if env -u DISPLAY -u TOLVERIN_ANSWERS setsid bash "$demo" "$out" </dev/null \
  >"$out/alone.out" 2>"$out/alone.err"; then
  fail "the demo succeeded without a terminal or a display"
fi
grep -q "need a terminal or an X display" "$out/alone.err" ||
  fail "not told why: $(cat "$out/alone.err")"
! grep -q "tolverin" "$out/alone.out" || fail "the program ran: $(cat "$out/alone.out")"

[ "$failures" = 0 ] && echo "demo: all cases passed" || exit 1
