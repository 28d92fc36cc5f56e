#!/usr/bin/env bash
# boxes_xvfb_test.sh TOLVERIN_EXE OUT PREFIX HELPER: tolverin.exe under Wine on an Xvfb display, its
# real message boxes answered with keys (Y, N, Esc, Enter) and clicks; PREFIX is the test run's
# Wine prefix, copied here; HELPER the tests' wine_helper.exe, another program with a window. A screenshot of each box is kept beside the Linux ones, as
# OUT/window_wine_NAME.png. Exits 77 (skipped) without Wine, the prefix or the X tools.
set -euo pipefail
exe=$1 out=$2 master=$3 helper=$4
command -v wine >/dev/null || { echo "skipped: wine is not installed"; exit 77; }
[ -f "$master/system.reg" ] || { echo "skipped: no Wine prefix in $master"; exit 77; }
[ -f "$exe" ] || { echo "skipped: $exe was not built"; exit 77; }
command -v getfattr >/dev/null || { echo "skipped: getfattr is not installed"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../box_xvfb_lib.sh"
boot_fixture=$here/../../examples/MSDOS.SYS
put_boot_file=$here/../../tools/put-boot-file.sh

CAPTION="Tolverin v1.00  -  Morrowgale"
export WINEPREFIX=$runs/wine_prefix.$$ WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
cp -al "$master/." "$WINEPREFIX"
cp --remove-destination "$master"/*.reg "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; jobs=$(jobs -p | tac);
      [ -z "$jobs" ] || kill $jobs 2>/dev/null || true' EXIT

# run NAME [PROGRAM ARGUMENTS...]: tolverin.exe (or what wine is given) in the background on
# drive C: RUNS/wine_NAME.c, whose msdos.sys is as Windows 95 leaves it, with a transcript.
run() {
  name=wine_$1
  shift
  [ $# -gt 0 ] || set -- "$exe"
  drive=$runs/$name.c transcript=$runs/$name.transcript
  rm -rf "$drive" "$transcript"
  mkdir -p "$drive"
  "$put_boot_file" "$boot_fixture" "$drive/msdos.sys"
  ln -s "$WINEPREFIX/drive_c/windows" "$drive/windows"
  ln -sfn "$drive" "$WINEPREFIX/dosdevices/c:"
  setsid -w env TOLVERIN_TRANSCRIPT="Z:$transcript" wine "$@" </dev/null >"$runs/$name.log" 2>&1 &
  program=$!
}

# boxes_answered N: waits until the transcript holds N boxes, then for the box now shown.
boxes_answered() {
  for _ in $(seq 100); do
    [ "$(grep -c '"event":"box"' "$transcript" 2>/dev/null || true)" -ge "$1" ] && break
    sleep 0.1
  done
}

# click BUTTON COUNT: a click on the button (from 0) of a box with COUNT buttons: Wine lays them
# out 90 pixels apart, centred, 20 pixels above the bottom edge.
click() {
  local width height
  width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
  height=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
  xdotool mousemove --window "$window" $((width / 2 + 90 * $1 - 45 * ($2 - 1))) $((height - 20)) \
    click 1
}

finished_with() {
  until_ended "$program"
  local status=0
  ! kill -0 "$program" 2>/dev/null || return 1
  wait "$program" || status=$?
  [ "$status" = "$1" ] || { fail "exit status $status, not $1"; cat "$runs/$name.log"; }
}

transcript_is() {
  local seen
  seen=$(grep -oE '"(result|outcome)":[^,}]*' "$transcript" 2>/dev/null | cut -d: -f2 | tr -d '"' |
    tr '\n' ' ') || true
  [ "$seen" = "$* " ] || fail "transcript's results: ${seen:-nothing}, not $*"
}

# What the run left: msdos.sys alone beside what Wine keeps on C: (windows, users).
boot_file_alone() {
  [ "$(ls -A "$drive" | grep -vxE 'windows|users' | tr '\n' ' ')" = "msdos.sys " ] ||
    fail "the drive holds $(ls -A "$drive" | tr '\n' ' ')"
}

boot_file_untouched() {
  boot_file_alone
  cmp -s "$boot_fixture" "$drive/msdos.sys" || fail "msdos.sys was changed"
}

# Switched to MSDOS mode, read-only, hidden and system in Wine's form.
boot_file_set_to_msdos() {
  boot_file_alone
  cmp -s <(sed 's/^BootWin=1\r$/BootWin=0\r/' "$boot_fixture") "$drive/msdos.sys" ||
    fail "msdos.sys is not the fixture with BootWin=0"
  local attributes
  attributes=$(getfattr --only-values -n user.DOSATTRIB "$drive/msdos.sys" 2>/dev/null) || true
  [ "$attributes" = 0x6 ] || fail "user.DOSATTRIB ${attributes:-none}, not 0x6"
  [ "$(stat -c %A "$drive/msdos.sys")" = -r--r--r-- ] || fail "modes $(stat -c %A "$drive/msdos.sys")"
}

# N at the question, Enter at the notice.
run keys_no
if window_named "$CAPTION"; then
  screenshot _question
  press n
  boxes_answered 1
  if window_named "$CAPTION"; then
    screenshot _notice
    press Return
    finished_with 0 && transcript_is 7 1 && boot_file_set_to_msdos
  fi
fi

# Esc leaves the question: Cancel, nothing changed.
run keys_escape
window_named "$CAPTION" && press Escape && finished_with 0 && transcript_is 2 && boot_file_untouched

# Clicks: No, then OK; and Cancel.
run click_no
if window_named "$CAPTION"; then
  click 1 3
  boxes_answered 1
  window_named "$CAPTION" && click 0 1 && finished_with 0 && transcript_is 7 1 && boot_file_set_to_msdos
fi
run click_cancel
window_named "$CAPTION" && click 2 3 && finished_with 0 && transcript_is 2 && boot_file_untouched

# The run-time error report, with its stop sign, when the temporary file cannot be created; the
# report has Windows' default caption.
run report
mkdir "$drive/\$\$temp\$\$.\$\$\$"
if window_named "$CAPTION"; then
  press n
  boxes_answered 1
  if window_named Error; then
    screenshot _report
    press Return
    finished_with 5 && transcript_is 7 1
  fi
fi

# The box belongs to the focus of the program's own thread, none here: the window of another
# program in front, with the focus, stays enabled while the box waits, and no owner is named.
run front "$helper" front "Z:$exe"
if window_named "wine_helper in front"; then
  xdotool windowfocus --sync "$window"
fi
if window_named "$CAPTION"; then
  transient=$(xprop -id "$window" WM_TRANSIENT_FOR 2>/dev/null | grep -oE '0x[0-9a-f]+' || true)
  [ -z "$transient" ] || fail "the box is transient for $transient"
  press Escape
  finished_with 0 && transcript_is 2
  grep -q '"owner":0,' "$transcript" || fail "the box has an owner: $(cat "$transcript")"
  grep -qx 'enabled' <(tr -d '\r' <"$runs/$name.log") ||
    fail "the window in front was disabled: $(cat "$runs/$name.log")"
fi

# Y, and Enter on the default button (Yes): Windows restarts, which under Wine ends every process
# of the prefix.
for key in y Return; do
  run "keys_$key"
  window_named "$CAPTION" && press "$key" && finished_with 0 && transcript_is 6 restarted &&
    boot_file_set_to_msdos
  timeout 30 wineserver -w || fail "the prefix's processes did not end"
done

[ "$failures" = 0 ] && echo "tolverin.exe's message boxes under Wine: all cases passed" || exit 1
