#!/usr/bin/env bash
# box_window_test.sh BOX_SHOW OUT: real message boxes as windows on an Xvfb display of their
# own, driven with xdotool and read with xprop. A screenshot of each box is kept in
# OUT/window_NAME.png. Exits 77 (skipped) when Xvfb, xdotool or x11-utils is not installed.
set -euo pipefail
show=$1 out=$2
source "$(dirname "$0")/box_xvfb_lib.sh"

QUESTION="Restart in MSDOS mode now?"
CAPTION="Tolverin v1.00  -  Morrowgale"

# start NAME SETTINGS -- BOX_SHOW_ARGUMENTS...: shows the box in the background, no terminal.
start() {
  name=$1; shift
  local settings=()
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done; shift
  result=$runs/$name.result
  rm -f "$result"
  # No terminal to fall back to; the toolkit keeps its preferences under HOME.
  setsid -w env -u TOLVERIN_UI -u TOLVERIN_ANSWERS HOME="$runs" "${settings[@]}" "$show" "$result" "$@" </dev/null >"$runs/$name.log" 2>&1 &
  box=$!
}

# answer EXPECTED: waits for the box to end and its window to go, then checks its result.
answer() {
  until_ended "$box"
  until_gone
  [ "$(head -1 "$result" 2>/dev/null)" = "$1" ] || fail "result $(head -1 "$result" 2>/dev/null), not $1"
}

# The question: N presses No; the window carries ICON_1 and is not kept above.
start question_no TOLVERIN_UI=window -- 3 "$QUESTION" "$CAPTION"
if window_named "$CAPTION"; then
  screenshot
  xprop -id "$window" _NET_WM_ICON | grep -qF "Icon (32 x 32)" || fail "no 32x32 window icon"
  ! xprop -id "$window" _NET_WM_STATE | grep -qF _NET_WM_STATE_ABOVE || fail "question kept above"
  press n
  answer 7
fi

start question_escape TOLVERIN_UI=window -- 3 "$QUESTION" "$CAPTION"
window_named "$CAPTION" && press Escape && answer 2

start notice_enter TOLVERIN_UI=window -- 0 "The next start brings MSDOS mode." "$CAPTION"
window_named "$CAPTION" && screenshot && press Return && answer 1

# Under auto, a display that opens gets the window.
start question_yes -- 3 "$QUESTION" "$CAPTION"
window_named "$CAPTION" && press y && answer 6

start question_tab TOLVERIN_UI=window -- 3 "$QUESTION" "$CAPTION"
window_named "$CAPTION" && press Tab && screenshot && press Return && answer 7

# A click on No, the middle of the three buttons along the bottom.
start question_click TOLVERIN_UI=window -- 3 "$QUESTION" "$CAPTION"
if window_named "$CAPTION"; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 12 - 11)) click 1
  answer 7
fi

# The run-time error report: the default title, a stop sign, kept above every window.
start error_report TOLVERIN_UI=window -- 0x1010 "Runtime error 002 at 0001:0127."
if window_named "Error"; then
  screenshot
  xprop -id "$window" _NET_WM_STATE | grep -qF _NET_WM_STATE_ABOVE || fail "not kept above"
  press Escape
  answer 1
fi

# A box with an owner window stays with it.
xmessage -title owner-window "the owner" &
name=owner
if window_named owner-window; then
  owner=$window
  start owned TOLVERIN_UI=window -- 0 "The next start brings MSDOS mode." "$CAPTION" "$owner"
  if window_named "$CAPTION"; then
    transient=$(xprop -id "$window" WM_TRANSIENT_FOR | grep -oE '0x[0-9a-f]+' || true)
    [ "$((transient))" = "$owner" ] || fail "transient for ${transient:-nothing}, not $owner"
    press Return
    answer 1
  fi
fi

[ "$failures" = 0 ] && echo "window boxes: all cases passed" || exit 1
