#!/usr/bin/env bash
# package_test.sh OUT: the Debian package as make deb makes it (packaging/make-deb.sh), checked
# by lintian, its control file read, then installed by dpkg into a fresh root of the test's own
# (dpkg --root: its own database, seeded with this system's entries of the packages it depends
# on, so that dpkg checks them), run from PATH there (--version, a scripted switch, its bash
# completion), and purged: nothing of it may be left. No maintainer script may be in it, so the
# fresh root needs nothing to run one. Exits 77 (skipped) when dpkg-dev or lintian is missing.
set -euo pipefail
out=$1
for tool in dpkg-deb dpkg-shlibdeps dpkg-gencontrol lintian; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (dpkg-dev, lintian)"; exit 77; }
done
here=$(cd "$(dirname "$0")" && pwd)
export PATH=$PATH:/usr/sbin:/sbin  # dpkg looks for ldconfig and start-stop-daemon there
rm -rf "$out" && mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

package=$(bash "$here/../packaging/make-deb.sh" "$out/deb" 4)
lintian --fail-on error "$package" >"$out/lintian.out" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$out/lintian.out")"

# The control file: dependencies from the libraries linked, the image tools recommended, the
# completion's loader suggested, and no maintainer script.
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libfltk1.3 libx11-6 libncursesw6; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$package" Recommends)" = "libnbd0, qemu-system-common" ] ||
  fail "Recommends: $(dpkg-deb -f "$package" Recommends)"
[ "$(dpkg-deb -f "$package" Suggests)" = "bash-completion" ] ||
  fail "Suggests: $(dpkg-deb -f "$package" Suggests)"
control=$(dpkg-deb --ctrl-tarfile "$package" | tar -t | grep -v '/$' | sort | tr '\n' ' ')
[ "$control" = "./control ./md5sums " ] || fail "control archive holds $control"

# A fresh root whose database knows only the packages depended on, as this system has them.
root=$out/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
architecture=$(dpkg --print-architecture)
for name in $(echo "$depends" | tr ',' '\n' | sed -E 's/^ *//; s/[ (].*//'); do
  entry=$(dpkg-query -s "$name:$architecture" 2>/dev/null || dpkg-query -s "$name" 2>/dev/null) ||
    { fail "$name, depended on, is not installed here"; continue; }
  # Its files are not in this root: what dpkg would check of them goes.
  printf '%s\n\n' "$entry" | sed '/^Conffiles:/,/^[^ ]/{/^Conffiles:/d; /^ /d}' >>"$root/var/lib/dpkg/status"
  touch "$root/var/lib/dpkg/info/$(echo "$entry" | sed -n 's/^Package: //p')"{,":$architecture"}.list
done
touch "$root/var/lib/dpkg/status"
dpkg_() { dpkg --root="$root" --force-not-root --log=/dev/null "$@"; }
if ! dpkg_ -i "$package" >"$out/install.out" 2>&1; then
  fail "dpkg -i: $(cat "$out/install.out")"
else
  installed=$(PATH=$root/usr/bin:$PATH command -v tolverin)
  [ "$installed" = "$root/usr/bin/tolverin" ] || fail "tolverin from PATH is $installed"
  version=$(PATH=$root/usr/bin:$PATH tolverin --version) || fail "--version failed"
  [[ $version == *"$(dpkg-deb -f "$package" Version)"* ]] || fail "--version says $version"
  drive=$out/drive
  mkdir -p "$drive" && cp "$here/../examples/MSDOS.SYS" "$drive/MSDOS.SYS"
  PATH=$root/usr/bin:$PATH tolverin --drive="$drive" --answers=no,ok ||
    fail "the scripted switch ended with $?"
  grep -a -q $'^BootWin=0\r$' "$drive/MSDOS.SYS" || fail "the scripted switch did not switch"
  # The window module where the executable looks for it, seen from its own folder.
  relative=$(grep -aoE '\.\./lib[^[:cntrl:]"]*/tolverin' "$root/usr/bin/tolverin" | head -1)
  [ -f "$root/usr/bin/$relative/libtolverin_window_box.so" ] ||
    fail "no window module in usr/bin/$relative"
  # The completion offers every option --help lists, and completes a prefix.
  completion=$root/usr/share/bash-completion/completions/tolverin
  offered() { bash -c 'source "$0"; COMP_WORDS=(tolverin "$1"); COMP_CWORD=1; _tolverin
                       printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$1"; }
  listed=$(PATH=$root/usr/bin:$PATH tolverin --help | grep -oE -- '--[a-z-]+' | sort -u)
  [ "$(offered -- | sed 's/=$//' | sort -u)" = "$listed" ] ||
    fail "completion offers $(offered -- | tr '\n' ' '), --help lists $(echo $listed)"
  [ "$(offered --restart-t)" = "--restart-time-limit=" ] || fail "--restart-t completes to $(offered --restart-t)"
fi

# Purged, nothing of it stays: no file outside dpkg's database, no entry of it inside.
dpkg_ -P tolverin >"$out/purge.out" 2>&1 || fail "dpkg -P: $(cat "$out/purge.out")"
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
  -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "left after the purge: $left"
left=$(ls "$root/var/lib/dpkg/info" | grep '^tolverin' || true)
[ -z "$left" ] || fail "dpkg's database keeps: $left"
! grep -q '^Package: tolverin$' "$root/var/lib/dpkg/status" || fail "still in dpkg's status"

[ "$failures" = 0 ] && echo "package: all cases passed" || exit 1
