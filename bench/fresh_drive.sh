#!/usr/bin/env bash
# The untimed preparation of a tolverin round: a drive C: holding only a fresh copy of the boot
# file, read-only, hidden, system and archive, so that no temporary file is left from before.
set -euo pipefail
drive=$1 master=$2
rm -rf "$drive"
mkdir -p "$drive"
cp "$master" "$drive/MSDOS.SYS"
# the quotes make setfattr store the hex text the host reads, not the single byte 0x27
setfattr -n user.DOSATTRIB -v '"0x27"' "$drive/MSDOS.SYS"
chmod a-w "$drive/MSDOS.SYS"
