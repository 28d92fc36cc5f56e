#!/usr/bin/env bash
# Makes a demo drive C: from the example boot files, switches it both ways, shows what changed.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
drive=$build/demo-drive
transcript=$build/demo-transcript.jsonl

rm -rf "$drive" "$transcript"
mkdir -p "$drive"
for name in MSDOS.SYS MSDOS.W40; do
  cp "$here/$name" "$drive/$name"
  setfattr -n user.DOSATTRIB -v 0x27 "$drive/$name"   # read-only, hidden, system, archive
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

export TOLVERIN_ANSWERS=${TOLVERIN_ANSWERS-no,ok}
switch 3.95 MSDOS.SYS
switch 3.10 MSDOS.W40
echo "== what the boxes said ($transcript)"
sed 's/^/   /' "$transcript"
echo "== files on the drive"
ls -la "$drive" | sed 's/^/   /'
