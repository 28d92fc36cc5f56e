#!/usr/bin/env bash
# demo_test.sh TOLVERIN OUT: examples/demo.sh, as make run calls it, in a build directory of its
# own in OUT: answered by a script, both files switch, on the drive and in the image, and again
# on a second run, with the disk tools off PATH as an ordinary user has them, each box shown
# once; answered Yes, the refused restart is said once a run; cancelled, it says nothing
# changed; on a terminal, it waits for Enter before the first box; with neither a terminal nor
# a display, it says so once and fails; with a program that cannot run, it says so and fails
# before it makes anything. Exits 77 (skipped) when setfattr is not installed.
set -euo pipefail
tolverin=$1 out=$2
command -v setfattr >/dev/null || { echo "skipped: setfattr is not installed"; exit 77; }
demo=$(cd "$(dirname "$0")/../examples" && pwd)/demo.sh
rm -rf "$out" && mkdir -p "$out"
ln -s "$tolverin" "$out/tolverin"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# demo ANSWERS OUTPUT: the demo answered by the list, no terminal, no display, and a PATH
# without /usr/sbin and /sbin, where Debian keeps sfdisk and mkfs.fat.
demo() {
  env -u DISPLAY PATH=/usr/local/bin:/usr/bin:/bin TOLVERIN_ANSWERS="$1" \
    setsid bash "$demo" "$out" </dev/null >"$out/$2" 2>&1
}

# Scripted, twice over: the plan first, then the runs, each file switched and its attributes
# kept, what the boxes said and the lines that changed shown for the drive and the image alike.
for round in 1 2; do
  if demo no,ok "scripted$round.out"; then
    output=$out/scripted$round.out
    head -1 "$output" | grep -q "^The demo makes a drive C:" || fail "no plan first"
    grep -a -q $'^BootWin=0\r$' "$out/demo-drive/MSDOS.SYS" || fail "MSDOS.SYS not switched"
    grep -a -q $'^BootWin=1\r$' "$out/demo-drive/MSDOS.W40" || fail "MSDOS.W40 not switched"
    [ "$(grep -c 'attributes 0x27, -r--r--r--' "$output")" = 2 ] || fail "attributes lost"
    [ "$(grep -c '^   attributes A  SHR$' "$output")" = 2 ] || fail "image attributes lost"
    [ "$(grep -c '^   > BootWin=0$' "$output")" = 2 ] || fail "MSDOS.SYS's change not shown twice"
    [ "$(grep -c '^   > BootWin=1$' "$output")" = 2 ] || fail "MSDOS.W40's change not shown twice"
    [ "$(grep -c '^   box "Restart in .* mode now?": No$' "$output")" = 4 ] ||
      fail "the questions' answers not shown"
    [ "$(grep -c 'Restart in .* mode now?' "$output")" = 4 ] ||
      fail "a scripted box shown twice: $(cat "$output")"
  else
    fail "scripted demo, round $round, failed: $(cat "$out/scripted$round.out")"
  fi
done

# Yes: each run's restart is refused, which the program says once, and the demo does not repeat.
if demo yes,ok restarted.out; then
  [ "$(grep -c 'no restart: TOLVERIN_RESTART_COMMAND is not set' "$out/restarted.out")" = 4 ] ||
    fail "the refused restart not said once a run: $(cat "$out/restarted.out")"
else
  fail "the demo answered yes failed: $(cat "$out/restarted.out")"
fi

# Cancelled: every run says the file did not change, on the drive and in the image.
if demo cancel cancelled.out; then
  [ "$(grep -c '^   unchanged' "$out/cancelled.out")" = 4 ] || fail "unchanged files not said"
  [ "$(grep -c '": Cancel$' "$out/cancelled.out")" = 4 ] || fail "the Cancel not shown"
else
  fail "cancelled demo failed: $(cat "$out/cancelled.out")"
fi

# Neither a terminal (setsid) nor a display: one message, a failure, no run of the program.
if env -u DISPLAY -u TOLVERIN_ANSWERS setsid bash "$demo" "$out" </dev/null \
  >"$out/alone.out" 2>"$out/alone.err"; then
  fail "the demo succeeded without a terminal or a display"
fi
grep -q "need a terminal or an X display" "$out/alone.err" ||
  fail "not told why: $(cat "$out/alone.err")"
! grep -q "tolverin" "$out/alone.out" || fail "the program ran: $(cat "$out/alone.out")"

# A program that cannot run (empty, and not executable either): one line that says so, a failure,
# and no drive made.
broken=$out/broken
for mode in +x -x; do
  rm -rf "$broken" && mkdir -p "$broken" && : >"$broken/tolverin" && chmod "$mode" "$broken/tolverin"
  if env TOLVERIN_ANSWERS=no,ok bash "$demo" "$broken" >"$broken/out" 2>"$broken/err"; then
    fail "the demo succeeded with an empty $mode program"
  fi
  grep -q "^make run: $broken/tolverin does not run: .*build it with make build" "$broken/err" ||
    fail "not told the program does not run ($mode): $(cat "$broken/err")"
  [ ! -e "$broken/demo-drive" ] && [ ! -s "$broken/out" ] || fail "the demo went on ($mode)"
done

# On a terminal, the plan waits for Enter before the first box covers it; each question then
# left with Escape (Cancel) in the terminal. Needs tmux, else this case is left out.
if command -v tmux >/dev/null; then
  socket=$out/tmux.sock
  tmux_() { tmux -S "$socket" "$@"; }
  trap 'tmux_ kill-server 2>/dev/null || true' EXIT
  rm -f "$out"/demo{,-image}-transcript.jsonl  # the last case's
  printf 'env -u DISPLAY -u TOLVERIN_ANSWERS LANG=C.UTF-8 bash %q %q; echo DEMO-EXIT=$?; sleep 600\n' \
    "$demo" "$out" >"$out/pane.sh"
  tmux_ -f /dev/null new-session -d -s demo -x 100 -y 40 "exec bash $out/pane.sh"
  shows() {  # shows SECONDS TEXT: whether the pane shows the text within the time
    for _ in $(seq $(($1 * 10))); do
      tmux_ capture-pane -p -t demo | grep -qF -- "$2" && return 0
      sleep 0.1
    done
    return 1
  }
  cancelled() { cat "$out"/demo{,-image}-transcript.jsonl 2>/dev/null | grep -c '"result":2' || true; }
  if shows 10 "Press Enter to start."; then
    ! shows 1 "┌" || fail "the first box came before Enter"
    tmux_ send-keys -t demo Enter
    for run in 1 2 3 4; do
      shows 10 "┌" || { fail "no box for run $run"; break; }
      tmux_ send-keys -t demo Escape
      for _ in $(seq 100); do [ "$(cancelled)" -ge "$run" ] && break; sleep 0.1; done
      [ "$(cancelled)" = "$run" ] || { fail "run $run not cancelled"; break; }
    done
    shows 20 "DEMO-EXIT=0" || fail "the demo on a terminal did not end well: $(tmux_ capture-pane -p -t demo)"
  else
    fail "no wait for Enter on a terminal: $(tmux_ capture-pane -p -t demo)"
  fi
  tmux_ kill-server 2>/dev/null || true
fi

[ "$failures" = 0 ] && echo "demo: all cases passed" || exit 1
