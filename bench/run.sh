#!/usr/bin/env bash
# make bench: tolverin against the floor of its own I/O (bench/io_floor.cpp), sed -i making the
# same edit (with the locale, and with LC_ALL=C) and cp, as whole processes, for the real-size
# boot file and a 64 MiB one, on /dev/shm and on the disk the build tree sits on; medians of
# interleaved rounds, ratios, peak memory; then instructions per line per pass from callgrind,
# and the disk images, raw and qcow2 (bench/image.sh). The first table holds the measures the
# speed work is judged by, each beside its target; docs/speed.md says what they mean.
# BENCH_ROUNDS_SMALL and BENCH_ROUNDS_LARGE set the rounds (defaults 51 and 7). Every timed
# process runs on the processors BENCH_CPUS names (taskset's list; the last two unless set, none
# pinned when empty), so that the cases of a round meet the same caches and the same neighbours.
set -euo pipefail
if [[ -z ${TOLVERIN_BENCH_PINNED:-} ]] && command -v taskset >/dev/null; then
  last=$(($(nproc) - 1))
  cpus=${BENCH_CPUS-$((last > 0 ? last - 1 : 0))-$last}
  [[ -n $cpus ]] && TOLVERIN_BENCH_PINNED=$cpus exec taskset -c "$cpus" bash "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
bench=$(cd "$(dirname "$0")" && pwd)
tolverin=$build/tolverin
tools=$build/bench
shm=$(mktemp -d /dev/shm/tolverin-bench.XXXXXX)
disk=$(mktemp -d "$build/bench-disk.XXXXXX")
trap 'rm -rf "$shm" "$disk"' EXIT
load=$(cut -d' ' -f1-3 /proc/loadavg)

cp "$bench/../examples/MSDOS.SYS" "$shm/small.sys"
"$tools/make_boot_file" $((64 << 20)) "$shm/large.sys"
"$tools/make_boot_file" $((8 << 20)) "$shm/counted.sys"

# One plan line a case: label, untimed preparation, timed command (split at spaces).
plan() {
  local work=$1 size=$2 master=$shm/$2.sys drive=$1/$2-drive
  local edit="s/^\\(bootwin=\\)./\\10/I"
  printf '%s\t%s\t%s\n' \
    tolverin "bash $bench/fresh_drive.sh $drive $master" \
    "TOLVERIN_DRIVE_C=$drive TOLVERIN_ANSWERS=no,ok $tolverin" \
    floor "bash $bench/fresh_drive.sh $drive-floor $master" "$tools/io_floor $drive-floor" \
    sed "cp $master $work/$size-sed.sys" "sed -i $edit $work/$size-sed.sys" \
    sed-C "cp $master $work/$size-sedc.sys" "LC_ALL=C sed -i $edit $work/$size-sedc.sys" \
    cp "rm -f $work/$size-cp.sys" "cp $master $work/$size-cp.sys"
}

# The last round's results: tolverin's edit must be sed's, byte for byte.
same_edit() {
  cmp -s "$1/$2-drive/MSDOS.SYS" "$1/$2-sed.sys" || {
    echo "bench: tolverin and sed -i disagree on the $2 file in $1" >&2
    exit 1
  }
}

for place in shm disk; do
  work=${!place}
  for size in small large; do
    plan "$work" "$size" >"$work/$size.plan"
    rounds_variable=BENCH_ROUNDS_${size^^}
    default_rounds=$([[ $size == small ]] && echo 51 || echo 7)
    "$tools/timer" "${!rounds_variable:-$default_rounds}" "$work/$size.plan" |
      sed "s/^/$place-$size /" >>"$shm/medians"
    same_edit "$work" "$size"
  done
done

# System calls of a real-size run, and instructions per line of each pass that reads the whole
# file (callgrind dumps at each open for reading: start, the drive's side when the version is
# auto, pass 1, pass 2, pass 3, pass 4; the passes are the last four), and the instructions of a
# whole real-size run.
bash "$bench/fresh_drive.sh" "$shm/traced" "$shm/small.sys"
if command -v strace >/dev/null; then
  TOLVERIN_DRIVE_C=$shm/traced TOLVERIN_ANSWERS=no,ok strace -f -qq -o "$shm/calls" "$tolverin"
  echo "calls $(grep -vc -e '^[0-9]* *+++' -e 'resumed>' "$shm/calls")" >>"$shm/medians"
fi
if command -v valgrind >/dev/null; then
  # valgrind 3.19 refuses openat2: the shim makes it a plain openat for these scratch drives.
  counted() { LD_PRELOAD=$tools/libopenat2_shim.so TOLVERIN_DRIVE_C=$1 TOLVERIN_ANSWERS=no,ok \
    valgrind -q --tool=callgrind --callgrind-out-file="$2" "${@:3}" "$tolverin"; }
  bash "$bench/fresh_drive.sh" "$shm/counted" "$shm/counted.sys"
  counted "$shm/counted" "$shm/cg" --dump-before='DirectoryDrive::OpenRead*'
  [[ -f $shm/cg.4 ]] || { echo "bench: callgrind counted no passes" >&2; exit 1; }
  last=4
  while [[ -f $shm/cg.$((last + 1)) ]]; do last=$((last + 1)); done
  lines=$(grep -c $'\r' "$shm/counted.sys")
  for part in $((last - 2)):scan $last:copy 0:back; do
    file=$shm/cg.${part%%:*}
    [[ ${part%%:*} == 0 ]] && file=$shm/cg
    echo "instructions ${part#*:} $(awk -v lines="$lines" '/^summary:/ {print $2 / lines}' "$file")"
  done >>"$shm/medians"
  # The whole of a real-size run, start included.
  bash "$bench/fresh_drive.sh" "$shm/counted-small" "$shm/small.sys"
  counted "$shm/counted-small" "$shm/cg-small"
  echo "run-instructions $(awk '/^summary:/ {print $2}' "$shm/cg-small")" >>"$shm/medians"
fi

# The disk images: raw and qcow2, the real-size file and the large one.
bash "$bench/image.sh" "$build" >>"$shm/medians"

echo "make bench: $(nproc --all) processors, load $load at the start," \
  "timed on processors ${TOLVERIN_BENCH_PINNED:-any}; $(date -u '+%Y-%m-%d %H:%M UTC')"
awk -f "$bench/table.awk" "$shm/medians"
