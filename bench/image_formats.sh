#!/usr/bin/env bash
# The disk formats benchmark: tolverin on the same FAT32 volume as a raw image and as a qcow2
# one (served by qemu-nbd), for the real-size boot file and a 64 MiB one, as whole processes on
# /dev/shm; medians of interleaved rounds, then what qcow2 adds to raw: the difference for the
# real-size file, the ratio for the large one.
# BENCH_ROUNDS_FORMATS_SMALL and BENCH_ROUNDS_FORMATS_LARGE set the rounds (defaults 21 and 5).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench=$(cd "$(dirname "$0")" && pwd)
tolverin=$build/tolverin
tools=$build/bench  # timer and make_boot_file, which make bench builds
work=$(mktemp -d /dev/shm/tolverin-formats-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

cp "$bench/../examples/MSDOS.SYS" "$work/small.sys"
"$tools/make_boot_file" $((64 << 20)) "$work/large.sys"

# A 320 MiB disk, one FAT32 partition of 4 KiB clusters from sector 2048, holding the boot file;
# the same disk converted to qcow2.
for size in small large; do
  master=$work/$size-master.img
  truncate -s 320M "$master"
  echo 'start=2048, type=c, bootable' | sfdisk -q "$master"
  mkfs.fat --offset 2048 -F 32 -s 8 "$master" >/dev/null
  mcopy -i "$master@@1M" "$work/$size.sys" ::MSDOS.SYS
  mattrib -i "$master@@1M" +r +h +s +a ::MSDOS.SYS
  qemu-img convert -f raw -O qcow2 "$master" "$work/$size-master.qcow2"
done

for size in small large; do
  for format in img qcow2; do
    printf '%s\t%s\t%s\n' "$size-$format" \
      "cp --sparse=always $work/$size-master.$format $work/$size.$format" \
      "TOLVERIN_DRIVE_C=$work/$size.$format TOLVERIN_ANSWERS=no,ok $tolverin"
  done >"$work/$size.plan"
  rounds_variable=BENCH_ROUNDS_FORMATS_${size^^}
  default_rounds=$([[ $size == small ]] && echo 21 || echo 5)
  "$tools/timer" "${!rounds_variable:-$default_rounds}" "$work/$size.plan" >>"$work/medians"
done

# The last round's results: both formats made the same edit.
for size in small large; do
  qemu-img convert -f qcow2 -O raw "$work/$size.qcow2" "$work/$size-back.img"
  mcopy -n -i "$work/$size.img@@1M" ::MSDOS.SYS "$work/$size-raw.sys"
  mcopy -n -i "$work/$size-back.img@@1M" ::MSDOS.SYS "$work/$size-qcow2.sys"
  cmp -s "$work/$size-raw.sys" "$work/$size-qcow2.sys" ||
    { echo "bench: the $size file differs between the raw and the qcow2 image" >&2; exit 1; }
done

awk '{ wall[$1] = $2; user[$1] = $3; sys_ms[$1] = $4; kib[$1] = $5 }
  END {
    printf "%-27s %10s %10s %10s %10s\n", "FAT32 image", "wall ms", "user ms", "system ms", "peak KiB"
    split("small-img small-qcow2 large-img large-qcow2", order, " ")
    names["small-img"] = "1.6 KB file, raw"; names["small-qcow2"] = "1.6 KB file, qcow2"
    names["large-img"] = "64 MiB file, raw"; names["large-qcow2"] = "64 MiB file, qcow2"
    for (i = 1; i <= 4; ++i) {
      c = order[i]
      printf "%-27s %10.1f %10.1f %10.1f %10d\n", names[c], wall[c], user[c], sys_ms[c], kib[c]
    }
    printf "\nqcow2 - raw, 1.6 KB file: %+.1f ms (wall time; wanted at most +12)\n", wall["small-qcow2"] - wall["small-img"]
    printf "qcow2 / raw, 64 MiB file: %.2f (wall time; wanted at most 1.5)\n", wall["large-qcow2"] / wall["large-img"]
  }' "$work/medians"
