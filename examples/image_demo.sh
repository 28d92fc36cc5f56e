#!/usr/bin/env bash
# The demo's disk image: a small FAT16 disk made with sfdisk and mkfs.fat, holding the example
# boot files as Windows 95 leaves them, switched both ways in place; after each run, what the
# boxes said, the lines that changed and the attributes, as mtools reads them. The boxes ask
# whoever runs it, unless TOLVERIN_ANSWERS is set.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/demo_lib.sh"
source "$here/../tools/disk-tools-path.sh"
image=$build/demo.img
transcript=$build/demo-image-transcript.jsonl
volume=$image@@1M  # mtools' name for the partition that starts at sector 2048
export MTOOLS_SKIP_CHECK=1
require_program "$build"

rm -f "$image" "$transcript" "$build"/demo-image-MSDOS.{SYS,W40}.{before,after}
truncate -s 16M "$image"
echo 'start=2048, type=6, bootable' | sfdisk -q "$image"
mkfs.fat --offset 2048 -F 16 -n WIN95 "$image" >/dev/null
for name in MSDOS.SYS MSDOS.W40; do
  mcopy -i "$volume" "$here/$name" "::$name"
  mattrib -i "$volume" +r +h +s +a "::$name"
done

# One run under the Windows version given, then what the boxes said and what changed in NAME (a
# run that did not start ends the demo); quiet, as the transcript shows each scripted box already.
switch() {
  local winver=$1 name=$2 code=0 first kept=$build/demo-image-$2
  first=$(next_record "$transcript")
  mtype -i "$volume" "::$name" >"$kept.before"
  echo "== tolverin --winver=$winver on the disk image $image (edits $name)"
  TOLVERIN_DRIVE_C=$image TOLVERIN_WINVER=$winver TOLVERIN_TRANSCRIPT=$transcript \
    "$build/tolverin" --quiet || code=$?
  echo "   exit code $code"
  stop_unless_started "$code" "$build/tolverin"
  boxes_said "$transcript" "$first"
  mtype -i "$volume" "::$name" >"$kept.after"
  changes "$kept.before" "$kept.after"
  echo "   attributes $(mattrib -i "$volume" "::$name" | sed -E 's/ +::.*//; s/^ +//')"
}

switch 3.95 MSDOS.SYS
switch 3.10 MSDOS.W40
echo "== the boxes' transcript: $transcript"
echo "== files in the image, as mdir lists them"
mdir -i "$volume" -a :: | sed 's/^/   /'
