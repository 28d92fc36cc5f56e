#!/usr/bin/env bash
# The image benchmark: tolverin on the real-size boot file and on a 64 MiB one, each in a FAT32
# disk image, raw and as qcow2 (served by the qemu-storage-daemon a run starts), as whole processes
# on /dev/shm; for the large file also the same file on a directory drive and the hand route with
# mtools (mcopy out, sed -i, mcopy -o back, mattrib). Prints median lines in the timer's form,
# "image-SIZE case wall_ms user_ms system_ms peak_kib", for bench/table.awk.
#
#   image.sh BUILD         BENCH_ROUNDS_IMAGE_SMALL, BENCH_ROUNDS_IMAGE set the rounds (21, 5)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench=$(cd "$(dirname "$0")" && pwd)
tolverin=$build/tolverin
tools=$build/bench  # timer and make_boot_file, which make bench builds
work=$(mktemp -d /dev/shm/tolverin-image-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$bench/../tools/disk-tools-path.sh"  # sfdisk and mkfs.fat for an ordinary user

cp "$bench/../examples/MSDOS.SYS" "$work/small.sys"
"$tools/make_boot_file" $((64 << 20)) "$work/large.sys"

# A 320 MiB disk, one FAT32 partition of 4 KiB clusters from sector 2048: room for the boot
# file, the temporary copy and the new contents side by side; and the same disk as qcow2.
for size in small large; do
  master=$work/$size-master.img
  truncate -s 320M "$master"
  echo 'start=2048, type=c, bootable' | sfdisk -q "$master"
  mkfs.fat --offset 2048 -F 32 -s 8 "$master" >/dev/null
  mcopy -i "$master@@1M" "$work/$size.sys" ::MSDOS.SYS
  mattrib -i "$master@@1M" +r +h +s +a ::MSDOS.SYS
  qemu-img convert -f raw -O qcow2 "$master" "$work/$size-master.qcow2"
done

# One plan line a case: label, untimed preparation, timed command.
run_on() { printf 'TOLVERIN_DRIVE_C=%s TOLVERIN_ANSWERS=no,ok %s' "$1" "$tolverin"; }
for size in small large; do
  {
    printf '%s\t%s\t%s\n' raw "cp --sparse=always $work/$size-master.img $work/$size.img" \
      "$(run_on "$work/$size.img")"
    printf '%s\t%s\t%s\n' qcow2 "cp $work/$size-master.qcow2 $work/$size.qcow2" \
      "$(run_on "$work/$size.qcow2")"
    if [[ $size == large ]]; then
      printf '%s\t%s\t%s\n' directory "bash $bench/fresh_drive.sh $work/drive $work/large.sys" \
        "$(run_on "$work/drive")"
      printf '%s\t%s\t%s\n' mtools "cp --sparse=always $work/large-master.img $work/hand.img" \
        "bash $bench/image_by_hand.sh $work/hand.img@@1M $work/hand.sys"
    fi
  } >"$work/$size.plan"
  rounds=$([[ $size == small ]] && echo "${BENCH_ROUNDS_IMAGE_SMALL:-21}" || echo "${BENCH_ROUNDS_IMAGE:-5}")
  "$tools/timer" "$rounds" "$work/$size.plan" | sed "s/^/image-$size /"
done

# The last round's results: every route made the same edit.
mcopy -n -i "$work/large.img@@1M" ::MSDOS.SYS "$work/raw.sys"
mcopy -n -i "$work/hand.img@@1M" ::MSDOS.SYS "$work/hand-back.sys"
qemu-img convert -f qcow2 -O raw "$work/large.qcow2" "$work/qcow2-back.img"
mcopy -n -i "$work/qcow2-back.img@@1M" ::MSDOS.SYS "$work/qcow2.sys"
for result in "$work/drive/MSDOS.SYS" "$work/hand-back.sys" "$work/qcow2.sys"; do
  cmp -s "$work/raw.sys" "$result" || { echo "bench: $result differs from the image's" >&2; exit 1; }
done
