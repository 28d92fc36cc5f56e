#!/usr/bin/env bash
# make bench: tolverin against sed -i making the same edit and against cp, as whole processes on
# /dev/shm, for the real-size boot file and a 64 MiB one; medians, ratios and peak memory.
# BENCH_ROUNDS_SMALL and BENCH_ROUNDS_LARGE set the rounds (defaults 51 and 7).
set -euo pipefail
build=${1:-build}
bench=$(cd "$(dirname "$0")" && pwd)
tolverin=$(cd "$build" && pwd)/tolverin
tools=$build/bench
work=$(mktemp -d /dev/shm/tolverin-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$tools"
for tool in timer make_boot_file; do
  g++ -std=c++20 -O2 -Wall -Wextra -o "$tools/$tool" "$bench/$tool.cpp"
done

cp "$bench/../examples/MSDOS.SYS" "$work/small.sys"
"$tools/make_boot_file" $((64 << 20)) "$work/large.sys"

# One plan line a case: label, untimed preparation, timed command (split at spaces).
plan() {
  local size=$1 master=$work/$1.sys drive=$work/$1-drive
  printf '%s\t%s\t%s\n' \
    tolverin "bash $bench/fresh_drive.sh $drive $master" \
    "TOLVERIN_DRIVE_C=$drive TOLVERIN_ANSWERS=no,ok $tolverin" \
    sed "cp $master $work/$size-sed.sys" \
    "sed -i s/^\\(bootwin=\\)./\\10/I $work/$size-sed.sys" \
    cp "rm -f $work/$size-cp.sys" "cp $master $work/$size-cp.sys"
}

# The last round's results: tolverin's edit must be sed's, byte for byte.
same_edit() {
  cmp -s "$work/$1-drive/MSDOS.SYS" "$work/$1-sed.sys" || {
    echo "bench: tolverin and sed -i disagree on the $1 file" >&2
    exit 1
  }
}

for size in small large; do
  plan "$size" >"$work/$size.plan"
  rounds_variable=BENCH_ROUNDS_${size^^}
  default_rounds=$([[ $size == small ]] && echo 51 || echo 7)
  "$tools/timer" "${!rounds_variable:-$default_rounds}" "$work/$size.plan" |
    sed "s/^/$size /" >>"$work/medians"
  same_edit "$size"
done

awk -f "$bench/table.awk" "$work/medians"

# The disk image benchmark prints a table of its own.
bash "$bench/image.sh" "$build"
