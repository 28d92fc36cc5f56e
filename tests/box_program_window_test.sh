#!/usr/bin/env bash
# box_program_window_test.sh TOLVERIN OUT INSTALLED: the program itself on a drive C: of its own,
# its boxes answered as windows on an Xvfb display; INSTALLED is the program as installed under
# another prefix than the configured one. A screenshot of each box is kept in
# OUT/window_NAME.png. Exits 77 (skipped) when Xvfb, xdotool, x11-utils or setfattr is missing.
set -euo pipefail
tolverin=$1 out=$2 installed=$3
command -v setfattr >/dev/null || { echo "skipped: setfattr is not installed"; exit 77; }
here=$(dirname "$0")
source "$here/box_xvfb_lib.sh"
source "$here/box_drive_lib.sh"

CAPTION="Tolverin v1.00  -  Morrowgale"

# run NAME SETTINGS...: the program in the background with no terminal, on drive C: RUNS/NAME.c,
# with a transcript.
run() {
  name=$1
  shift
  drive=$runs/$name.c transcript=$runs/$name.transcript
  make_drive "$drive"
  rm -f "$transcript"
  # The toolkit keeps its preferences under HOME. SIGINT at its default again: a background
  # command starts with it ignored.
  setsid -w env --default-signal=INT -u TOLVERIN_UI -u TOLVERIN_ANSWERS HOME="$runs" \
    TOLVERIN_DRIVE_C="$drive" TOLVERIN_TRANSCRIPT="$transcript" "$@" "$tolverin" \
    </dev/null >"$runs/$name.log" 2>&1 &
  program=$!
}

# finished_with STATUS: waits for the program to end, then checks its exit status; fails when it
# does not end.
finished_with() {
  until_ended "$program"
  local status=0
  ! kill -0 "$program" 2>/dev/null || return 1
  wait "$program" || status=$?
  [ "$status" = "$1" ] || { fail "exit status $status, not $1"; cat "$runs/$name.log"; }
}

# No, then OK, under auto: the file now brings MSDOS mode. The display is new, its focus
# following the pointer, and after the question on the root: neither box has an owner.
run program_no
if window_named "$CAPTION"; then
  screenshot _question
  press n
  until_gone
  if window_named "$CAPTION"; then
    screenshot _notice
    transcript_shows "$transcript" result 7  # the notice has not been answered yet
    press Return
    if finished_with 0; then
      boot_file_set_to_msdos "$drive"
      transcript_shows "$transcript" result 7 1
      transcript_shows "$transcript" owner 0 0
    fi
  fi
fi

# Each way of leaving the question, with the window asked for: Cancel, exit code 0, the drive
# left as it was. The window is destroyed from outside, or the server drops the program's
# connection.
while read -r case how; do
  run "program_question_$case" TOLVERIN_UI=window
  window_named "$CAPTION" || continue
  eval "$how"
  if finished_with 0; then
    boot_file_untouched "$drive"
    transcript_shows "$transcript" result 2
  fi
done <<'TABLE'
escape       press Escape
ctrl_c       press ctrl+c
closed       xdotool windowclose "$window"
display_lost xdotool windowkill "$window"
sigint       kill -INT "$program"
sigterm      kill -TERM "$program"
sighup       kill -HUP "$program"
TABLE

# A box with OK alone is left with OK: the box that msdos.w40 is missing, its display lost.
run program_missing_display_lost TOLVERIN_UI=window TOLVERIN_WINVER=3.10
if window_named "$CAPTION"; then
  xdotool windowkill "$window"
  finished_with 0 && transcript_shows "$transcript" result 1
  boot_file_untouched "$drive"
fi

# The owner of each box is the window the user was at, given as handle 1: the focused window
# itself, or the one around the focused part of it.
name=owner
xmessage -title owner-window "the owner" &
if window_named owner-window; then
  owner=$window
  part=$(xwininfo -children -id "$owner" | grep -oE '^ +0x[0-9a-f]+' | head -1)
  for focus in owner part; do
    xdotool windowfocus --sync "${!focus}"
    run "program_owned_by_$focus" TOLVERIN_UI=window
    if window_named "$CAPTION"; then
      transient=$(xprop -id "$window" WM_TRANSIENT_FOR | grep -oE '0x[0-9a-f]+' || true)
      [ "$((transient))" = "$owner" ] || fail "transient for ${transient:-nothing}, not $owner"
      press Escape
      finished_with 0 && transcript_shows "$transcript" owner 1
    fi
  done

  # A scripted run with the owner focused neither loads the toolkit nor asks X: the restart
  # command looks at the program's memory while the program waits for it.
  maps=$runs/program_scripted.maps
  xdotool windowfocus --sync "$owner"
  run program_scripted TOLVERIN_ANSWERS=yes,ok \
    TOLVERIN_RESTART_COMMAND="grep -cE 'libfltk|libX11' /proc/\$PPID/maps >$maps; exit 1"
  if finished_with 0; then
    [ "$(cat "$maps" 2>/dev/null)" = 0 ] || fail "toolkit or X mapped: $(cat "$maps" 2>/dev/null)"
    transcript_shows "$transcript" owner 0 0
    boot_file_set_to_msdos "$drive"
  fi
fi

# Started from the desktop with no drive C: set, the program asks for one in the chooser, which
# opens in the current directory, the home directory here; the list's second row is the drive.
CHOOSER="Drive C: for tolverin: a folder, or a virtual machine's disk image"
choose() {
  name=$1
  home=$runs/$name.home drive=$runs/$name.home/win95-c transcript=$runs/$name.transcript
  rm -rf "$home"
  make_drive "$drive"
  rm -f "$transcript"
  (cd "$home" && setsid -w env --default-signal=INT -u TOLVERIN_UI -u TOLVERIN_ANSWERS \
    -u TOLVERIN_DRIVE_C HOME="$home" TOLVERIN_TRANSCRIPT="$transcript" "$tolverin" \
    --choose-drive </dev/null >"$runs/$name.log" 2>&1) &
  program=$!
}
home_untouched() {
  [ "$(ls -A "$home")" = win95-c ] || fail "the home directory holds $(ls -A "$home" | tr '\n' ' ')"
}
# click_at X Y: a click at that place in $window, counted from its bottom right corner when
# negative.
click_at() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local x=$1 y=$2
  ((x < 0)) && x=$((WIDTH + x))
  ((y < 0)) && y=$((HEIGHT + y))
  xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
}

# Cancel: exit code 0, the drive and the home directory as they were (the toolkit keeps no
# preferences there), no box asked.
choose chooser_cancel
if window_named "$CHOOSER"; then
  screenshot
  click_at -46 -23
  if finished_with 0; then
    boot_file_untouched "$drive"
    home_untouched
    [ ! -s "$transcript" ] || fail "boxes were asked: $(cat "$transcript")"
  fi
fi

# The drive picked, a click on its row and one on the button that takes it: the switch runs on
# it, and its boxes say which drive C: they change.
choose chooser_pick
if window_named "$CHOOSER"; then
  click_at 40 73
  screenshot _picked
  click_at -165 -23
  if window_named "$CAPTION"; then
    screenshot _question
    press n
    until_gone
    window_named "$CAPTION" && press Return
    if finished_with 0; then
      boot_file_set_to_msdos "$drive"
      transcript_shows "$transcript" result 7 1
      home_untouched
    fi
  fi
fi

# Without a display the chooser cannot be shown: the start is refused, and says how to go on.
name=chooser_no_display
home=$runs/$name.home drive=$home/win95-c
rm -rf "$home" && make_drive "$drive"
status=0
(cd "$home" && env -u DISPLAY -u TOLVERIN_DRIVE_C HOME="$home" "$tolverin" --choose-drive \
  >"$runs/$name.log" 2>&1) || status=$?
[ "$status" = 255 ] || fail "exit status $status, not 255"
grep -q "none can be asked for in a window (DISPLAY is not set): name it with --drive" \
  "$runs/$name.log" || fail "said: $(cat "$runs/$name.log")"
boot_file_untouched "$drive"

# Installed elsewhere than configured, the program finds its window module from where it is.
tolverin=$installed
run program_installed TOLVERIN_UI=window
window_named "$CAPTION" && press Escape && finished_with 0

[ "$failures" = 0 ] && echo "the program's window boxes: all cases passed" || exit 1
