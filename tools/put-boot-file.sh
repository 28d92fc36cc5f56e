#!/usr/bin/env bash
# put-boot-file.sh SOURCE TARGET: copies a boot file onto a drive C: as Windows leaves it there,
# read-only, hidden, system and archive (0x27), the attributes kept as the host keeps them.
set -euo pipefail
cp "$1" "$2"
# quoted, as text: setfattr takes a bare 0x27 for the one byte 0x27
setfattr -n user.DOSATTRIB -v '"0x27"' "$2"
chmod a-w "$2"
