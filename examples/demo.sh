#!/usr/bin/env bash
# Makes a demo drive C: from the example boot files, switches it both ways, shows what changed.
# The boxes ask whoever runs it, unless TOLVERIN_ANSWERS is set.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/demo_lib.sh"
drive=$build/demo-drive
transcript=$build/demo-transcript.jsonl
require_program "$build"

# The boxes need a terminal or a display unless a script answers them: said once, up front.
if [ -z "${TOLVERIN_ANSWERS+set}" ] && [ -z "${DISPLAY:-}" ] && ! { : </dev/tty; } 2>/dev/null
then
  echo "make run: the demo's boxes need a terminal or an X display, and this run has neither." >&2
  echo "  Run it in a terminal, or answer the boxes beforehand:" >&2
  echo "  make run TOLVERIN_ANSWERS=no,ok" >&2
  exit 1
fi

echo "The demo makes a drive C: in $drive from examples/ and switches it twice:"
echo "  1. as Windows 95:   c:\\msdos.sys, BootWin=1 to 0 (MSDOS mode next start)"
echo "  2. as Windows 3.10: c:\\msdos.w40, BootWin=0 to 1 (Win'95 mode next start)"
if [ -n "${TOLVERIN_ANSWERS+set}" ]; then
  echo "The boxes are answered by TOLVERIN_ANSWERS=$TOLVERIN_ANSWERS."
else
  echo "Each run asks in a window, or in this terminal: Y Yes, N No, Esc Cancel, Enter OK."
  echo "No restart happens: nothing here restarts the computer."
  # On a terminal the first box would cover this at once.
  if [ -t 0 ]; then read -r -p "Press Enter to start. " _ || exit 1; fi
fi

# Each run starts from nothing: the copies kept for the comparison are read-only too.
rm -rf "$drive" "$transcript" "$build"/demo-MSDOS.{SYS,W40}.before
mkdir -p "$drive"
for name in MSDOS.SYS MSDOS.W40; do
  "$here/../tools/put-boot-file.sh" "$here/$name" "$drive/$name"
  cp -p "$drive/$name" "$build/demo-$name.before"
done

attributes() { getfattr --only-values -n user.DOSATTRIB "$1" 2>/dev/null || echo none; }

# One run of the switch, then what the boxes said and the lines that changed. A run that did not
# start ends the demo. Quiet, as the transcript shows each scripted box already.
switch() {
  local winver=$1 name=$2 code=0 first
  first=$(next_record "$transcript")
  echo "== tolverin --winver=$winver on $drive (edits $name)"
  "$build/tolverin" --quiet --drive="$drive" --winver="$winver" --transcript="$transcript" ||
    code=$?
  echo "   exit code $code"
  stop_unless_started "$code" "$build/tolverin"
  boxes_said "$transcript" "$first"
  changes "$build/demo-$name.before" "$drive/$name"
  echo "   attributes $(attributes "$drive/$name"), $(stat -c %A "$drive/$name")"
}

switch 3.95 MSDOS.SYS
switch 3.10 MSDOS.W40
echo "== the boxes' transcript: $transcript"
echo "== files on the drive"
ls -la "$drive" | sed 's/^/   /'
bash "$here/image_demo.sh" "$build"  # the same on a FAT16 disk image
