# Sourced by the window box tests after setting out, where the screenshots are kept: an Xvfb
# display of the test's own, and finding, pressing and waiting on the windows shown on it.
# Exits 77 (skipped) when Xvfb, xdotool or x11-utils is not installed.
for tool in Xvfb xdotool xprop xwininfo xmessage; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
runs=$out/window_runs
mkdir -p "$runs"
failures=0
fail() { echo "FAIL $name: $*"; failures=$((failures + 1)); }

# descendants: what this test started that still runs, a line each (the listing itself left out).
descendants() {
  local self=$BASHPID  # the subshell that lists, and so the listing's own processes
  ps -e -o pid=,ppid=,stat=,args= | awk -v root=$$ -v self="$self" '
    { parent[$1] = $2; line[$1] = $0; state[$1] = $3 }
    END { for (pid in parent) {
            if (state[pid] ~ /^Z/ || pid == self) continue
            for (p = parent[pid]; p > 1 && p != self; p = parent[p]) if (p == root) { print line[pid]; break }
          } }'
}

# This run's jobs still running, the display last, so that no client complains of losing it;
# then whatever they started that still lives is killed and fails the test.
end_jobs() {
  local status=$? jobs left
  jobs=$(jobs -p | tac); [ -z "$jobs" ] || kill $jobs 2>/dev/null || true
  for _ in $(seq 20); do left=$(descendants); [ -z "$left" ] && break; sleep 0.1; done
  if [ -n "$left" ]; then
    echo "FAIL: still running after the test:"; echo "$left"
    echo "$left" | awk '{ print $1 }' | xargs -r kill -KILL 2>/dev/null || true
    status=1
  fi
  exit "$status"
}
trap end_jobs EXIT
# -noreset: a desktop server never goes clientless between boxes, as this one would.
display_file=$runs/display.$$
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$display_file" 2>"$runs/xvfb.$$.log" &
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start"; cat "$runs/xvfb.$$.log"; exit 1; }
export DISPLAY=:$(cat "$display_file")

# window_named TITLE: the id of the window with that title in $window, once it is mapped.
window_named() {
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  fail "no window \"$1\""; cat "$runs/$name.log"; return 1
}

# screenshot [SUFFIX]: the display as it is now, in OUT/window_NAME[SUFFIX].png.
screenshot() {
  sleep 0.3  # drawn by now
  if command -v import >/dev/null; then
    import -window root "$out/window_$name${1:-}.png"
  else
    xwd -root -silent -out "$out/window_$name${1:-}.xwd"
  fi
}

press() {
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers --delay 60 "$@"
}

# until_gone: waits until $window is no longer shown.
until_gone() {
  for _ in $(seq 100); do
    xwininfo -id "$window" 2>/dev/null | grep -q IsViewable || return 0
    sleep 0.1
  done
  fail "window $window stayed"
}

# until_ended PID: waits up to ten seconds for the background job to end.
until_ended() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  fail "still running"
}
