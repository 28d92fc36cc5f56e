#!/usr/bin/env bash
# The resources compiled into tolverin.exe, read back with icoutils' wrestool: each icon group
# with the image and directory entry of resources/icon_N.ico, and the version resource.
set -euo pipefail
exe=$1 resources=$2
command -v wrestool >/dev/null || { echo "skipped: wrestool missing (package icoutils)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bytes() { od -An -v -tx1 "$@" | tr -s ' \n' ' '; }
status=0
for n in 1 2; do
  ico=$resources/icon_$n.ico
  wrestool -x --raw -t14 -n "ICON_$n" "$exe" >"$scratch/group"
  # The group: the .ico's 6-byte header, then per image its 16-byte entry with the image's
  # resource id in place of the file offset (14 bytes).
  [ "$(bytes -N 6 "$scratch/group")" = "$(bytes -N 6 "$ico")" ] ||
    { echo "ICON_$n: the group's header differs from $ico"; status=1; }
  count=$(od -An -tu2 -j 4 -N 2 "$ico" | tr -d ' ')
  for ((i = 0; i < count; i++)); do
    [ "$(bytes -j $((6 + 14 * i)) -N 12 "$scratch/group")" = \
      "$(bytes -j $((6 + 16 * i)) -N 12 "$ico")" ] ||
      { echo "ICON_$n: entry $i differs from $ico"; status=1; }
    id=$(od -An -tu2 -j $((6 + 14 * i + 12)) -N 2 "$scratch/group" | tr -d ' ')
    size=$(od -An -tu4 -j $((6 + 16 * i + 8)) -N 4 "$ico" | tr -d ' ')
    offset=$(od -An -tu4 -j $((6 + 16 * i + 12)) -N 4 "$ico" | tr -d ' ')
    wrestool -x --raw -t3 -n "$id" "$exe" >"$scratch/image"
    cmp -s "$scratch/image" <(tail -c +$((offset + 1)) "$ico" | head -c "$size") ||
      { echo "ICON_$n: image $i differs from $ico"; status=1; }
  done
done
# The first group is the program's icon in Explorer: ICON_1.
first=$(wrestool -l -t14 "$exe" | sed -n 1p)
[[ "$first" == *"--name='ICON_1'"* ]] || { echo "the first icon group is not ICON_1: $first"; status=1; }
wrestool -x --raw -t16 "$exe" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n' |
  grep -x 'tolverin.exe' >/dev/null || { echo "no version resource naming tolverin.exe"; status=1; }
[ $status -eq 0 ] && echo "both icons and the version resource are in $exe as resources/ has them"
exit $status
