# Sourced by both halves of the demo: how a run is reported, the same for a directory and for a
# disk image.

# changes BEFORE AFTER: the lines that changed between two copies of a boot file, or that
# nothing did.
changes() {
  local lines
  lines=$(diff <(tr -d '\r' <"$1") <(tr -d '\r' <"$2") | sed -n 's/^[<>] .*/   &/p' || true)
  if [ -n "$lines" ]; then echo "$lines"; else echo "   unchanged: no line differs"; fi
}

# boxes_said TRANSCRIPT FIRST: the transcript's records from line FIRST on, one a line: each box's
# text and the button that ended it, each restart request and its outcome. A notice is left out:
# the program has said it on standard error already.
boxes_said() {
  [ -s "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ] || { echo "   no box was shown"; return; }
  tail -n +"$2" "$1" | sed -E \
    -e 's/.*"event":"box".*"text":"(([^"\\]|\\.)*)".*"result":([0-9]+).*/   box "\1": \3/' \
    -e 's/: 1$/: OK/; s/: 2$/: Cancel/; s/: 6$/: Yes/; s/: 7$/: No/' \
    -e 's/.*"event":"restart".*"outcome":"([a-z]+)".*/   restart asked for: \1/' \
    -e '/"event":"notice"/d'
}

# next_record TRANSCRIPT: the number of the line the next run's first record takes.
next_record() { echo $(($( [ -e "$1" ] && wc -l <"$1" || echo 0) + 1)); }

# require_program BUILD: ends the demo, before it makes anything, when BUILD/tolverin does not run
# and answer --version as the program does (missing, not executable, empty, another file).
require_program() {
  local version code=0 why
  version=$("$1/tolverin" --version 2>&1) || code=$?
  [ "$code" = 0 ] && [[ "$version" == "tolverin "* ]] && return
  case "$code" in
    126 | 127) why=${version##*: } ;;  # the shell's reason: "Permission denied", ...
    0) why="--version printed no \"tolverin\" line" ;;
    *) why="--version failed" ;;
  esac
  echo "make run: $1/tolverin does not run: $why (exit code $code);" \
    "build it with make build, then run again" >&2
  exit 1
}

# stop_unless_started CODE PROGRAM: ends the demo when a run did not start its task: 255 is a
# start the program refused, 126 and 127 a program the shell could not run.
stop_unless_started() {
  case "$1" in
    255) echo "make run: tolverin refused to start (the line above says why)" >&2 ;;
    126 | 127) echo "make run: $2 could not be run (exit code $1): build it with make build," \
      "then run again" >&2 ;;
    *) return 0 ;;
  esac
  exit 1
}
