#!/usr/bin/env bash
# The demo's disk image: a small FAT16 disk made with sfdisk and mkfs.fat, holding the example
# boot files as Windows 95 leaves them, switched both ways in place; mtools lists the boot files
# and their attributes afterwards. The boxes ask whoever runs it, unless TOLVERIN_ANSWERS is set.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
image=$build/demo.img
transcript=$build/demo-image-transcript.jsonl
volume=$image@@1M  # mtools' name for the partition that starts at sector 2048

rm -f "$image" "$transcript"
truncate -s 16M "$image"
echo 'start=2048, type=6, bootable' | sfdisk -q "$image"
mkfs.fat --offset 2048 -F 16 -n WIN95 "$image" >/dev/null
for name in MSDOS.SYS MSDOS.W40; do
  mcopy -i "$volume" "$here/$name" "::$name"
  mattrib -i "$volume" +r +h +s +a "::$name"
done

for winver in 3.95 3.10; do
  echo "== tolverin under Windows $winver on the disk image $image"
  set +e
  TOLVERIN_DRIVE_C=$image TOLVERIN_WINVER=$winver TOLVERIN_TRANSCRIPT=$transcript "$build/tolverin"
  echo "   exit code $?"
  set -e
done
echo "== the boot files in the image, as mtools reads them"
for name in MSDOS.SYS MSDOS.W40; do
  echo "   $(mattrib -i "$volume" "::$name")   $(mtype -i "$volume" "::$name" | tr -d '\r' |
    grep -i '^bootwin=')"
done
mdir -i "$volume" -a :: | sed 's/^/   /'
