#!/usr/bin/env bash
# The image benchmark: tolverin on a 64 MiB boot file in a FAT32 disk image, against the same
# file on a directory drive and against the hand route with mtools (mcopy out, sed -i, mcopy -o
# back, mattrib), as whole processes on /dev/shm; medians and ratios in a table of its own.
# BENCH_ROUNDS_IMAGE sets the rounds (default 5).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench=$(cd "$(dirname "$0")" && pwd)
tolverin=$build/tolverin
tools=$build/bench  # timer and make_boot_file, which make bench builds
work=$(mktemp -d /dev/shm/tolverin-image-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$bench/../tools/disk-tools-path.sh"  # sfdisk and mkfs.fat for an ordinary user

"$tools/make_boot_file" $((64 << 20)) "$work/large.sys"

# A 320 MiB disk, one FAT32 partition of 4 KiB clusters from sector 2048: room for the boot
# file, the temporary copy and the new contents side by side.
master=$work/master.img
truncate -s 320M "$master"
echo 'start=2048, type=c, bootable' | sfdisk -q "$master"
mkfs.fat --offset 2048 -F 32 -s 8 "$master" >/dev/null
mcopy -i "$master@@1M" "$work/large.sys" ::MSDOS.SYS
mattrib -i "$master@@1M" +r +h +s +a ::MSDOS.SYS

{
  printf '%s\t%s\t%s\n' image "cp --sparse=always $master $work/image.img" \
    "TOLVERIN_DRIVE_C=$work/image.img TOLVERIN_ANSWERS=no,ok $tolverin"
  printf '%s\t%s\t%s\n' directory "bash $bench/fresh_drive.sh $work/drive $work/large.sys" \
    "TOLVERIN_DRIVE_C=$work/drive TOLVERIN_ANSWERS=no,ok $tolverin"
  printf '%s\t%s\t%s\n' mtools "cp --sparse=always $master $work/hand.img" \
    "bash $bench/image_by_hand.sh $work/hand.img@@1M $work/hand.sys"
} >"$work/plan"
"$tools/timer" "${BENCH_ROUNDS_IMAGE:-5}" "$work/plan" >"$work/medians"

# The last round's results: all three made the same edit.
mcopy -n -i "$work/image.img@@1M" ::MSDOS.SYS "$work/image.sys"
mcopy -n -i "$work/hand.img@@1M" ::MSDOS.SYS "$work/hand-back.sys"
for result in "$work/drive/MSDOS.SYS" "$work/hand-back.sys"; do
  cmp -s "$work/image.sys" "$result" || { echo "bench: $result differs from the image's" >&2; exit 1; }
done

awk '{ wall[$1] = $2; user[$1] = $3; sys_ms[$1] = $4; kib[$1] = $5 }
  END {
    printf "%-27s %10s %10s %10s %10s\n", "64 MiB boot file", "wall ms", "user ms", "system ms", "peak KiB"
    printf "%-27s %10.1f %10.1f %10.1f %10d\n", "tolverin, FAT32 image", wall["image"], user["image"], sys_ms["image"], kib["image"]
    printf "%-27s %10.1f %10.1f %10.1f %10d\n", "tolverin, directory drive", wall["directory"], user["directory"], sys_ms["directory"], kib["directory"]
    printf "%-27s %10.1f %10.1f %10.1f %10d\n", "by hand with mtools", wall["mtools"], user["mtools"], sys_ms["mtools"], kib["mtools"]
    printf "\nimage / directory %.2f, image / by hand %.2f (wall time)\n", wall["image"] / wall["directory"], wall["image"] / wall["mtools"]
  }' "$work/medians"
