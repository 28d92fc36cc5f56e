#!/usr/bin/env bash
# The hand route the image benchmark compares with: the boot file copied out of the image with
# mtools, edited with sed -i, copied back over itself and given its attributes again.
set -euo pipefail
volume=$1 copy=$2
mcopy -n -i "$volume" ::MSDOS.SYS "$copy"
sed -i 's/^\(bootwin=\)./\10/I' "$copy"
mattrib -i "$volume" -r ::MSDOS.SYS
mcopy -o -i "$volume" "$copy" ::MSDOS.SYS
mattrib -i "$volume" +r +h +s +a ::MSDOS.SYS
