#!/usr/bin/env bash
# The program on the kernel's own FAT drivers, as a directory drive: each case a small FAT disk
# with MSDOS.SYS (read-only, hidden, system, archive) mounted in one throwaway VM (run-in-vm)
# as vfat, vfat with sys_immutable (run by root, and by the files' owner, whom it refuses),
# msdos, strict msdos, and vfat for a user who owns the files or does not (and then as root,
# which completes the switch). Inside, each run's exit code, standard error, transcript and the kernel's
# attributes (fatattr) are kept; outside, after the VM, mtools reads each disk and fsck.fat
# checks it.
#   kernel_fat_test.sh TOLVERIN    (skipped, exit 77, where the VM cannot be run)
# RUN_IN_VM names the VM tool; else the project's shared tools beside the repository.
set -euo pipefail
tolverin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../examples
source "$here/../tools/disk-tools-path.sh"  # mkfs.fat and fsck.fat, in sbin

skip() { echo "skipped: $*"; exit 77; }
vm=${RUN_IN_VM:-}
if [[ -z $vm ]]; then
  for candidate in "$here/../../shared/tools/run-in-vm" "$here/../../../shared/tools/run-in-vm"; do
    [[ -x $candidate ]] && { vm=$candidate; break; }
  done
fi
[[ -n $vm && -x $vm ]] || skip "no VM tool (set RUN_IN_VM to run-in-vm)"
for tool in qemu-system-x86_64 cpio fatattr mkfs.fat fsck.fat mcopy mattrib mdir mtype; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[[ -x /bin/busybox ]] && ! ldd /bin/busybox >/dev/null 2>&1 || skip "no static busybox"
compgen -G '/boot/vmlinuz-*' >/dev/null || skip "no kernel in /boot (linux-image-amd64)"
for kernel in /boot/vmlinuz-*; do [[ -r $kernel ]] || skip "$kernel cannot be read"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The VM tool's cache is shared where this user may write it.
cache=/var/tmp/run-in-vm-cache
if [[ -e $cache && ! -w $cache ]]; then export VMCLIENT_CACHE=$work/cache; fi

# What a switch leaves, from a run on a plain directory.
mkdir "$work/reference"
cp "$examples/MSDOS.SYS" "$work/reference/"
TOLVERIN_DRIVE_C=$work/reference TOLVERIN_ANSWERS=no,ok "$tolverin" 2>/dev/null
old=$examples/MSDOS.SYS new=$work/reference/MSDOS.SYS
cmp -s "$old" "$new" && { echo "FAIL: the reference run changed nothing"; exit 1; }

# name | file system | mount options | who runs it, run after run | their exit codes | the boot
# file after the last | its attributes (mtools) | standard error of all runs: empty, or one line
cases=(
  "vfat|vfat|rw|root|0|new|A SHR|"
  "owner|vfat|uid=1000,gid=1000|user|0|new|A SHR|"
  "immutable|vfat|sys_immutable|root|0|new|A SHR|"
  "msdos|msdos|rw|root|0|new|A SHR|"
  "strict|msdos|check=strict|root|31|old|A SHR|cannot create the staging file .* Invalid argument; .*check=relaxed"
  "stranger|vfat|umask=000,uid=0,gid=0|user|5|old|A SHR|cannot set the attributes of MSDOS.SYS: Operation not permitted; .*user 0 .*user 1000.*uid=1000"
  "then-root|vfat|umask=000,uid=0,gid=0|user,root|5,0|new|A SHR|cannot set the attributes of MSDOS.SYS: Operation not permitted"
  "immutable-user|vfat|sys_immutable,uid=1000,gid=1000|user|5|old|A SHR|cannot set the attributes of MSDOS.SYS: Operation not permitted; a sys_immutable mount"
)

disks=() script=$work/script.sh
echo 'mkdir -p /results' >"$script"
letter=(a b c d e f g h i j)
for i in "${!cases[@]}"; do
  IFS='|' read -r name type options users _ <<<"${cases[i]}"
  disk=$work/$name.img
  mkfs.fat -C "$disk" 1024 >/dev/null
  mcopy -i "$disk" "$old" ::/MSDOS.SYS
  mattrib -i "$disk" +r +s +h +a ::/MSDOS.SYS
  disks+=("$disk")
  echo "mkdir -p /mnt/$name" >>"$script"
  echo "if mount -t $type -o $options /dev/vd${letter[i]} /mnt/$name; then" >>"$script"
  for user in ${users//,/ }; do
    run="TOLVERIN_DRIVE_C=/mnt/$name TOLVERIN_ANSWERS=no,ok TOLVERIN_QUIET=1 TOLVERIN_TRANSCRIPT=/tmp/$name.transcript"
    run+=" $tolverin 2>>/tmp/$name.stderr; echo \$? >>/tmp/$name.status"
    [[ $user == root ]] && as="sh -c" || as="su user -s /bin/sh -c"
    echo "  $as '$run'" >>"$script"
  done
  cat >>"$script" <<EOF
  cp /tmp/$name.* /results/
  (cd /mnt/$name && fatattr * >/results/$name.fatattr 2>&1)
  umount /mnt/$name
fi
EOF
done

# A sanitized build's settings go in with it.
settings=()
for variable in ASAN_OPTIONS UBSAN_OPTIONS; do
  [[ -n ${!variable:-} ]] && settings+=(-e "$variable=${!variable}")
done
status=0
"$vm" -q -t 100 "${settings[@]}" -b "$tolverin" -x "$work/results" "${disks[@]}" "$script" \
  >"$work/vm.out" 2>&1 ||
  status=$?
if [[ $status == 125 ]]; then
  skip "the VM did not run: $(tail -3 "$work/vm.out" | tr '\n' ' ')"
elif [[ $status != 0 ]]; then
  echo "FAIL: the VM script ended with $status"; cat "$work/vm.out"; exit 1
fi

failures=0
fail() { echo "FAIL: $name: $*"; failures=$((failures + 1)); }
for i in "${!cases[@]}"; do
  IFS='|' read -r name type options user code bytes attributes said <<<"${cases[i]}"
  disk=${disks[i]} results=$work/results/$name
  [[ -f $results.status ]] || { fail "not run ($(cat "$work/vm.out"))"; continue; }
  got=$(paste -sd, "$results.status")
  [[ $got == "$code" ]] || fail "exit $got, not $code; stderr: $(cat "$results.stderr")"
  if [[ -z $said ]]; then
    [[ ! -s $results.stderr ]] || fail "said: $(cat "$results.stderr")"
  else
    [[ $(wc -l <"$results.stderr") == 1 ]] && grep -Eq "^tolverin: .*$said" "$results.stderr" ||
      fail "standard error is not the one line wanted: $(cat "$results.stderr")"
    # The same line as the transcript's notice.
    grep -Fq "$(sed 's/^tolverin: //; s/"/\\"/g' "$results.stderr")" "$results.transcript" ||
      fail "no notice in the transcript: $(cat "$results.transcript")"
  fi
  # The kernel's view inside, then mtools' and fsck.fat's outside.
  grep -iq '^rhs  a .*MSDOS.SYS$' "$results.fatattr" ||
    fail "fatattr in the VM: $(cat "$results.fatattr")"
  want=$old; [[ $bytes == new ]] && want=$new
  mtype -i "$disk" ::/MSDOS.SYS | cmp -s - "$want" || fail "the boot file is not the $bytes one"
  read -r -a shown < <(mattrib -i "$disk" ::/MSDOS.SYS)
  [[ "${shown[*]:0:2}" == "$attributes" ]] || fail "attributes ${shown[*]}, not $attributes"
  expected_names="::/MSDOS.SYS"
  [[ ${code##*,} != 0 ]] && expected_names+=$'\n''::/$$TEMP$$.$$$'
  names=$(mdir -i "$disk" -b -a ::/ | tr a-z A-Z | sort)
  [[ $names == "$(sort <<<"$expected_names")" ]] || fail "the root holds: $names"
  fsck.fat -n "$disk" >"$work/fsck.out" 2>&1 || fail "fsck.fat: $(cat "$work/fsck.out")"
done
((failures == 0)) || exit 1
echo "ok: ${#cases[@]} kernel FAT mounts"
