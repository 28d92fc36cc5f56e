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

# Each way of leaving the question: Cancel, exit code 0, the drive left as it was.
# The pane's command ignores SIGHUP for the hang-up, as under nohup: the terminal's read fails.
hang_up() { tmux_ kill-session -t "$name"; }
while read -r case how; do
  [ "$case" = hangup ] && export PANE_IGNORES_HUP=1
  run "program_question_$case"
  unset PANE_IGNORES_HUP
  until_shown 10 "Restart in MSDOS mode now?" || continue
  eval "$how"
  if [ "$case" = hangup ]; then
    ended_with 0
  else
    finished_with 0
  fi
  boot_file_untouched "$drive"
  transcript_shows "$transcript" result 2
done <<'TABLE'
escape  tmux_ send-keys -t "$name" Escape
ctrl_c  tmux_ send-keys -t "$name" C-c
sigint  signal INT
sigterm signal TERM
sighup  signal HUP
hangup  hang_up
TABLE

# A box with OK alone is left with OK: the box that msdos.w40 is missing by a signal, the
# closing notice by a hang-up.
run program_missing_sigterm TOLVERIN_WINVER=3.10
if until_shown 10 "Cannot locate MSDOS.W40!"; then
  signal TERM
  finished_with 0 && transcript_shows "$transcript" result 1
  boot_file_untouched "$drive"
fi
PANE_IGNORES_HUP=1 run program_notice_hangup
if until_shown 10 "Restart in MSDOS mode now?"; then
  tmux_ send-keys -t "$name" n
  until_shown 10 "MSDOS mode will be active upon next reboot." && hang_up && ended_with 0
  boot_file_set_to_msdos "$drive"
  transcript_shows "$transcript" result 7 1
fi

# A signal while the restart command runs, outside every box: 128 + 15, the new boot file in
# place, no staging file, the screen given back, and the command stopped too.
command_pid=$runs/program_restart_sigterm.command
rm -f "$command_pid"
run program_restart_sigterm TOLVERIN_RESTART_COMMAND="echo \$\$ >$command_pid; exec sleep 60"
if until_shown 10 "Restart in MSDOS mode now?"; then
  tmux_ send-keys -t "$name" y
  for _ in $(seq 100); do [ -s "$command_pid" ] && break; sleep 0.1; done
  signal TERM
  if finished_with 143; then
    boot_file_set_to_msdos "$drive"
    transcript_shows "$transcript" result 6
    ! kill -0 "$(cat "$command_pid")" 2>/dev/null || fail "the restart command still runs"
  fi
fi

[ "$failures" = 0 ] && echo "the program's terminal boxes: all cases passed" || exit 1
