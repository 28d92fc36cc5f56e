#!/usr/bin/env bash
# box_program_terminal_test.sh TOLVERIN OUT: the program itself on a drive C: of its own, its
# boxes answered in a tmux pane. What each box looked like is kept in OUT/terminal_NAME.txt.
# Exits 77 (skipped) when tmux or setfattr is not installed.
set -euo pipefail
tolverin=$1 out=$2
for tool in tmux setfattr; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
here=$(dirname "$0")
source "$here/box_tmux_lib.sh"
source "$here/box_drive_lib.sh"

# run NAME SETTINGS...: the program in a pane, on drive C: RUNS/NAME.c, with a transcript.
run() {
  local pane=$1
  shift
  drive=$runs/$pane.c transcript=$runs/$pane.transcript
  make_drive "$drive"
  rm -f "$transcript"
  start_pane "$pane" TOLVERIN_DRIVE_C="$drive" TOLVERIN_TRANSCRIPT="$transcript" "$@" -- "$tolverin"
}

# No, then OK: the file now brings MSDOS mode. A display named does not load the toolkit.
run program_no TOLVERIN_UI=terminal DISPLAY=:97
if until_shown 10 "Restart in MSDOS mode now?"; then
  keep_screen _question
  ! toolkit_loaded || fail "the window toolkit was loaded"
  # Below the box, what the run works on.
  screen_of | grep -qF "tolverin: Windows 3.95, drive C: is ${drive:0:40}" ||
    fail "no context below the box"
  tmux_ send-keys -t "$name" n
  if until_shown 10 "MSDOS mode will be active upon next reboot."; then
    keep_screen _notice
    tmux_ send-keys -t "$name" Enter
    if finished_with 0; then
      boot_file_set_to_msdos "$drive"
      transcript_shows "$transcript" result 7 1
    fi
  fi
fi

# Esc under auto without a display: Cancel, and the drive is left as it was.
run program_escape
if until_shown 10 "Restart in MSDOS mode now?"; then
  tmux_ send-keys -t "$name" Escape
  if finished_with 0; then
    boot_file_untouched "$drive"
    transcript_shows "$transcript" result 2
  fi
fi

[ "$failures" = 0 ] && echo "the program's terminal boxes: all cases passed" || exit 1
