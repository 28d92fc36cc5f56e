# Sourced by the terminal box tests after setting out, where the screens are kept: a tmux server
# of the test's own, a pane for each run, and waits on what a pane shows.
export LC_ALL=C.UTF-8  # the box's lines are measured in characters
runs=$out/terminal_runs
mkdir -p "$runs"
socket=$runs/tmux.$$.sock  # a server of this run's own: the last one's may still be ending
tmux_() { tmux -S "$socket" "$@"; }
panes=()  # every pane started: each runs as a session of its own, its id in RUNS/NAME.session

# in_session SID: the processes left in the session, a line each.
in_session() { ps -e -o sid=,stat=,pid=,args= | awk -v sid="$1" '$1 == sid && $2 !~ /^Z/'; }

# end_panes: the server ends, and with it every pane and what the pane started, a pane that
# ignores SIGHUP included (its whole session); whatever still lives after that is killed and
# fails the test.
end_panes() {
  local status=$? pane sid left
  tmux_ kill-server 2>/dev/null || true
  rm -f "$socket"
  for pane in "${panes[@]}"; do
    sid=$(cat "$runs/$pane.session" 2>/dev/null) || continue
    kill -KILL -- "-$sid" 2>/dev/null || true  # the pane's shell, its sleep, the program
    for _ in $(seq 20); do [ -z "$(in_session "$sid")" ] && break; sleep 0.1; done
    left=$(in_session "$sid")
    [ -z "$left" ] && continue
    echo "FAIL $pane: still running after the test:"; echo "$left"
    echo "$left" | awk '{ print $3 }' | xargs -r kill -KILL 2>/dev/null || true
    status=1
  done
  # A pane whose session was missed (its session file not yet written, under a heavy load) still
  # runs its script: its session is ended the same way, and only what outlives that fails.
  for pane in "${panes[@]}"; do
    left=$(ps -e -o sid=,stat=,pid=,args= | SCRIPT="bash $runs/$pane.sh" \
      awk '$2 !~ /^Z/ && index($0, ENVIRON["SCRIPT"]) { print }')  # in awk's args it would find awk
    [ -z "$left" ] && continue
    echo "note: $pane's session was found by its script and ended:"; echo "$left"
    for sid in $(echo "$left" | awk '{ print $1 }'); do
      in_session "$sid" | awk '{ print $3 }' | xargs -r kill -KILL 2>/dev/null || true
      for _ in $(seq 20); do [ -z "$(in_session "$sid")" ] && break; sleep 0.1; done
      [ -z "$(in_session "$sid")" ] && continue
      echo "FAIL $pane: still running after the test:"; in_session "$sid"
      status=1
    done
  done
  exit "$status"
}
trap end_panes EXIT
failures=0
fail() { echo "FAIL $name: $*"; failures=$((failures + 1)); }

# start_pane NAME SETTINGS -- COMMAND...: opens a pane that prints a line, runs the command with
# stdin from /dev/null and stdout and stderr to files, its process id in RUNS/NAME.pid, then
# reports the exit status, on the pane and in RUNS/NAME.status. DISPLAY and the box settings are
# unset unless given. With PANE_IGNORES_HUP=1 the pane's shell, and so the command, ignores
# SIGHUP, as under nohup: the status is written even when the pane is killed.
start_pane() {
  name=$1; shift
  local settings=()
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done; shift
  rm -f "$runs/$name".{stdout,stderr,pid,status,session}
  panes+=("$name")
  {
    # The pane's session: tmux makes one for each pane, whichever shell it starts the pane with.
    echo "ps -o sid= -p \$\$ | tr -d ' ' >$(printf %q "$runs/$name.session")"
    [ "${PANE_IGNORES_HUP:-0}" = 1 ] && echo "trap '' HUP"
    echo 'echo BEFORE-THE-BOX'
    printf 'sh -c %q %q env -u DISPLAY -u TOLVERIN_UI -u TOLVERIN_ANSWERS LANG=C.UTF-8' \
      'echo $$ >"$0"; exec "$@"' "$runs/$name.pid"
    printf ' %q' "${settings[@]}" "$@"
    printf ' </dev/null >%q 2>%q\n' "$runs/$name.stdout" "$runs/$name.stderr"
    printf 'status=$?; echo $status >%q; echo EXIT=$status; sleep 600\n' "$runs/$name.status"
  } >"$runs/$name.sh"
  tmux_ -f /dev/null new-session -d -s "$name" -x 80 -y 24 "exec bash $runs/$name.sh"
}

screen_of() { tmux_ capture-pane -p -t "$name"; }

# signal SIG: sends the signal to the pane's command.
signal() { kill -"$1" "$(cat "$runs/$name.pid")"; }

# until_shown SECONDS TEXT: waits until the pane shows the text.
until_shown() {
  for _ in $(seq 1 $(($1 * 10))); do
    screen_of | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "the pane never showed \"$2\""; screen_of; return 1
}

# keep_screen [SUFFIX]: what the pane shows now, in OUT/terminal_NAME[SUFFIX].txt.
keep_screen() { screen_of >"$out/terminal_$name${1:-}.txt"; }

# finished_with STATUS: waits for the run to end (fails when it does not), then checks its exit
# status, that nothing went to standard output, and that the screen was given back as it was.
finished_with() {
  until_shown 10 "EXIT=" || return 1
  screen_of | grep -qF "EXIT=$1" || fail "$(screen_of | grep -oE 'EXIT=[0-9]+'), not $1"
  [ ! -s "$runs/$name.stdout" ] || fail "standard output was written"
  screen_of | grep -qF BEFORE-THE-BOX || fail "the screen was not restored"
  ! screen_of | grep -qF "┌" || fail "the box stayed on the screen"
}

# toolkit_loaded: whether the pane's process has the window toolkit mapped.
toolkit_loaded() { grep -qF libfltk "/proc/$(cat "$runs/$name.pid")/maps"; }

# ended_with STATUS: for a pane that is gone: waits for the run's status file, then checks it and
# that nothing went to standard output.
ended_with() {
  for _ in $(seq 100); do [ -s "$runs/$name.status" ] && break; sleep 0.1; done
  [ "$(cat "$runs/$name.status" 2>/dev/null)" = "$1" ] ||
    { fail "status $(cat "$runs/$name.status" 2>/dev/null), not $1"; return 1; }
  [ ! -s "$runs/$name.stdout" ] || fail "standard output was written"
}
