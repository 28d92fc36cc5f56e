#!/usr/bin/env bash
# The untimed preparation of a tolverin round: a drive C: holding only a fresh copy of the boot
# file, read-only, hidden, system and archive, so that no temporary file is left from before.
set -euo pipefail
drive=$1 master=$2
rm -rf "$drive"
mkdir -p "$drive"
"$(dirname "$0")/../tools/put-boot-file.sh" "$master" "$drive/MSDOS.SYS"
