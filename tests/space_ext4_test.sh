#!/usr/bin/env bash
# On a small ext4 volume with a few KiB free, the switch completes, and the boot file it leaves
# holds no block beyond its size: room reserved for gathered writes is given back, and a
# reservation the disk cannot give is released before the write goes on without it.
#   space_ext4_test.sh TOLVERIN        (root; skipped, exit 77, without root or loop devices)
set -euo pipefail
tolverin=$1
examples=$(cd "$(dirname "$0")/../examples" && pwd)

skip() { echo "skipped: $*"; exit 77; }
[[ $(id -u) == 0 ]] || skip "mounting an ext4 image needs root"
command -v mke2fs >/dev/null || skip "mke2fs (e2fsprogs) is not installed"
[[ -e /dev/loop-control ]] || skip "no loop devices here"

work=$(mktemp -d)
mounted=
cleanup() {
  [[ -n $mounted ]] && umount "$work/mnt"
  rm -rf "$work"
}
trap cleanup EXIT

# 1 KiB blocks, no journal, few inodes: almost all of the 512 KiB is data blocks
truncate -s 512K "$work/disk.img"
mke2fs -q -F -t ext4 -b 1024 -N 32 -O ^has_journal -m 0 "$work/disk.img"
mkdir "$work/mnt"
mount -o loop "$work/disk.img" "$work/mnt" 2>/dev/null || skip "cannot loop-mount an image here"
mounted=yes

drive=$work/mnt/drive
mkdir "$drive"
cp "$examples/MSDOS.SYS" "$drive/MSDOS.SYS"
# the disk filled up to 8 KiB: room for the temporary copy and the new file, not for 32 KiB
free_kib=$(df --output=avail -k "$work/mnt" | tail -1)
fallocate -l $(((free_kib - 8) * 1024)) "$work/mnt/filler"
sync -f "$work/mnt"

status=0
TOLVERIN_DRIVE_C=$drive TOLVERIN_ANSWERS=no,ok "$tolverin" >"$work/out" 2>&1 || status=$?
if [[ $status != 0 ]]; then
  echo "FAIL: the switch ended with $status on a disk with 8 KiB free"
  cat "$work/out"
  exit 1
fi
grep -q $'^BootWin=0\r$' "$drive/MSDOS.SYS" || { echo "FAIL: the file was not switched"; exit 1; }

read -r size blocks block_size < <(stat -c '%s %b %B' "$drive/MSDOS.SYS")
fs_block=1024
needed=$(((size + fs_block - 1) / fs_block * fs_block / block_size))
if ((blocks > needed)); then
  echo "FAIL: $size bytes hold $blocks blocks of $block_size bytes; $needed would do"
  exit 1
fi
[[ ! -e $drive/\$\$temp\$\$.\$\$\$ ]] || { echo "FAIL: the temporary file is left"; exit 1; }
echo "ok: switched with 8 KiB free; $size bytes in $blocks blocks of $block_size bytes"
