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
