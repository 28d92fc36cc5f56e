#!/usr/bin/env bash
# box_tmux_test.sh BOX_SHOW OUT: real message boxes on a terminal, each in a tmux pane of its
# own, driven with send-keys and read with capture-pane. What each box looked like is kept in
# OUT/terminal_NAME.txt. Exits 77 (skipped) when tmux is not installed.
set -euo pipefail
show=$1 out=$2
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit 77; }
source "$(dirname "$0")/box_tmux_lib.sh"

QUESTION="Restart in MSDOS mode now?"
CAPTION="Tolverin v1.00  -  Morrowgale"
LONG="Your computer will now restart in MS-DOS mode. Save your work first: programs that are still open will lose what they have not written, and the next start brings MS-DOS. Weiter geht's im Modus d'été."

# start NAME SETTINGS -- BOX_SHOW_ARGUMENTS...: shows the box in a pane, its result in $result.
start() {
  local pane=$1 settings=()
  shift
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done; shift
  result=$runs/$pane.result
  rm -f "$result"
  start_pane "$pane" "${settings[@]}" -- "$show" "$result" "$@"
}

# answer KEYS... EXPECTED: presses the keys, then checks the result and the screen left behind.
answer() {
  local expected=${*: -1} keys=("${@:1:$#-1}")
  tmux_ send-keys -t "$name" "${keys[@]}"
  finished_with 0 || return 0
  [ "$(head -1 "$result")" = "$expected" ] || fail "result $(head -1 "$result"), not $expected"
}

# The question: its caption, text and buttons, Yes focused first; N presses No.
start question_no TOLVERIN_UI=terminal -- 3 "$QUESTION" "$CAPTION"
if until_shown 10 "$QUESTION"; then
  keep_screen
  screen_of | grep -qF "│ $CAPTION" || fail "no caption in the title bar"
  screen_of | grep -qF "[  Yes   ]  <   No   >  < Cancel >" || fail "buttons not as expected"
  answer n 7
fi

start question_escape TOLVERIN_UI=terminal -- 3 "$QUESTION" "$CAPTION"
until_shown 10 "$QUESTION" && answer Escape 2

start notice_enter TOLVERIN_UI=terminal -- 0 "The next start brings MSDOS mode." "$CAPTION"
until_shown 10 "MSDOS mode." && keep_screen && answer Enter 1

# Under auto without a display the terminal shows the box, and the toolkit stays unloaded.
start question_yes -- 3 "$QUESTION" "$CAPTION"
if until_shown 10 "$QUESTION"; then
  answer y 6
  grep -qx "toolkit not loaded" "$result" || fail "the window toolkit was loaded"
fi

start question_tab TOLVERIN_UI=terminal -- 3 "$QUESTION" "$CAPTION"
if until_shown 10 "$QUESTION"; then
  tmux_ send-keys -t "$name" Tab
  until_shown 5 "<  Yes   >  [   No   ]" && keep_screen && answer Enter 7
fi

# The run-time error report: the default title and a stop sign; Esc presses its one button.
start error_report TOLVERIN_UI=terminal -- 0x1010 "Runtime error 002 at 0001:0127."
if until_shown 10 "Runtime error 002"; then
  keep_screen
  screen_of | grep -qF "│ Error" || fail "no default title"
  screen_of | grep -qF '\ /   Runtime error' && screen_of | grep -qE "│    X +│" ||
    fail "no stop sign"
  answer Escape 1
fi

# A window asked for where no display opens falls back to the terminal, and says so in a line.
start window_fallback TOLVERIN_UI=window DISPLAY=unix:97 -- 3 "$QUESTION" "$CAPTION"
if until_shown 10 "$QUESTION"; then
  answer y 6
  grep -qx 'box_show: a box cannot be shown as a window (no window opens on the X display "unix:97"): it is shown in the terminal' \
    "$runs/$name.stderr" && [ "$(wc -l <"$runs/$name.stderr")" = 1 ] ||
    fail "fallback not told in one line: $(cat "$runs/$name.stderr")"
fi

# A narrower terminal gets the box drawn again to fit, every row closed on both sides.
start resized TOLVERIN_UI=terminal -- 3 "$LONG" "$CAPTION"
if until_shown 10 "Your computer will now"; then
  keep_screen _before
  tmux_ resize-window -t "$name" -x 44 -y 20
  until_shown 5 "d'été." || true
  keep_screen _after
  rows=$(screen_of | grep -cE "^ *[│├]") || true
  closed=$(screen_of | grep -cE "^ *[│├].*[│┤] *$") || true
  [ "$rows" -gt 8 ] && [ "$rows" = "$closed" ] || fail "box not redrawn to fit: $rows rows, $closed closed"
  while IFS= read -r row; do
    [ "${#row}" -le 44 ] || fail "a row wider than 44: $row"
  done < <(screen_of)
  screen_of | grep -qF "< Cancel >" || fail "buttons cut off"
  answer N 7
fi

# A terminal of 30x8 gets the box tighter: the whole text and every button still shown.
start small TOLVERIN_UI=terminal -- 3 "Restart in Win'95 mode now?" "$CAPTION"
if until_shown 10 "Restart in"; then
  tmux_ resize-window -t "$name" -x 30 -y 8
  until_shown 5 "<Cancel>" || true
  keep_screen
  inside=$(screen_of | sed -n 's/^ *│\(.*\)│ *$/\1/p' | tr -s ' \n' ' ')
  for words in "Restart in Win'95 mode now?" "[Yes]" "<No>" "<Cancel>"; do
    [[ $inside == *"$words"* ]] || fail "\"$words\" not shown whole: $inside"
  done
  while IFS= read -r row; do
    [ "${#row}" -le 30 ] || fail "a row wider than 30: $row"
  done < <(screen_of)
  tmux_ send-keys -t "$name" Tab Tab
  until_shown 5 "[Cancel]" && answer Enter 2
fi

# With no usable terminal and nothing else to show boxes, the start is refused in one line.
start refused TOLVERIN_UI=terminal TERM=no-such-terminal -- 3 "$QUESTION" "$CAPTION"
if finished_with 255; then
  [ "$(wc -l <"$runs/$name.stderr")" = 1 ] || fail "refusal is not one line: $(cat "$runs/$name.stderr")"
  [ ! -e "$result" ] || fail "a box was shown"
fi

[ "$failures" = 0 ] && echo "terminal boxes: all cases passed" || exit 1
