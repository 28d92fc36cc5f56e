#!/usr/bin/env bash
# Makes a demo drive C: from the example boot files, switches it both ways, shows what changed.
# The boxes ask whoever runs it, unless TOLVERIN_ANSWERS is set.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
drive=$build/demo-drive
transcript=$build/demo-transcript.jsonl

rm -rf "$drive" "$transcript"
mkdir -p "$drive"
for name in MSDOS.SYS MSDOS.W40; do
  cp "$here/$name" "$drive/$name"
  # read-only, hidden, system, archive; quoted, as text: setfattr takes a bare 0x27 for one byte
  setfattr -n user.DOSATTRIB -v '"0x27"' "$drive/$name"
  chmod a-w "$drive/$name"
done
cp -p "$drive/MSDOS.SYS" "$build/demo-MSDOS.SYS.before"
cp -p "$drive/MSDOS.W40" "$build/demo-MSDOS.W40.before"

attributes() { getfattr --only-values -n user.DOSATTRIB "$1" 2>/dev/null || echo none; }

# One run of the switch, then the lines that changed.
switch() {
  local winver=$1 name=$2
  echo "== tolverin under Windows $winver on $drive (edits $name)"
  set +e
  TOLVERIN_DRIVE_C=$drive TOLVERIN_WINVER=$winver TOLVERIN_TRANSCRIPT=$transcript "$build/tolverin"
  echo "   exit code $?"
  set -e
  diff <(tr -d '\r' <"$build/demo-$name.before") <(tr -d '\r' <"$drive/$name") |
    sed -n 's/^[<>] .*/   &/p' || true
  echo "   attributes $(attributes "$drive/$name"), $(stat -c %A "$drive/$name")"
}

if [ -n "${TOLVERIN_ANSWERS+set}" ]; then
  echo "== the boxes are answered by TOLVERIN_ANSWERS=$TOLVERIN_ANSWERS"
else
  echo "== each run asks in a window, or in this terminal: Y Yes, N No, Esc Cancel, Enter OK"
fi
switch 3.95 MSDOS.SYS
switch 3.10 MSDOS.W40
echo "== what the boxes said ($transcript)"
if [ -e "$transcript" ]; then sed 's/^/   /' "$transcript"; else echo "   no box was shown"; fi
echo "== files on the drive"
ls -la "$drive" | sed 's/^/   /'
bash "$here/image_demo.sh" "$build"  # the same on a FAT16 disk image
