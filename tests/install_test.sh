#!/usr/bin/env bash
# install_test.sh BUILD OUT: make install and make uninstall (tools/install.sh) on the tree
# BUILD: staged in a folder, every file the install wrote is in its list, and the uninstall
# removes them all and the folders the install made that are empty, no other; as an ordinary
# user where that user may not write, each says what to run instead (su, and PREFIX=~/.local
# for the install) and writes nothing.
set -euo pipefail
build=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/other_user_lib.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$out" && mkdir -p "$out"
stage=$out/stage

bash "$here/../tools/install.sh" install "$build" /usr "$stage" >"$out/install.out" 2>&1 ||
  fail "the staged install failed: $(cat "$out/install.out")"
manifest=$build/install_manifest.txt
for file in bin/tolverin share/man/man1/tolverin.1 share/bash-completion/completions/tolverin; do
  [ -f "$stage/usr/$file" ] || fail "$file not installed"
  grep -qx "$stage/usr/$file" "$manifest" || fail "$file not in the install's list"
done
written=$(cd "$stage" && find . -type f | sed "s|^\.|$stage|" | sort)
[ "$written" = "$(sort "$manifest")" ] || fail "the list is not what was written"
bash "$here/../tools/install.sh" uninstall "$build" /usr >"$out/uninstall.out" 2>&1 ||
  fail "the uninstall failed: $(cat "$out/uninstall.out")"
# Every folder was the install's: none is left, the stage's own neither.
[ ! -e "$stage" ] || fail "left after the uninstall: $(find "$stage")"
[ ! -e "$manifest" ] || fail "the list outlives the uninstall"

# Folders that were there before stay, empty or not, and so does one the install made that holds
# a file of someone else's by then; installed twice over, the first install's folders still go.
mkdir -p "$stage/usr/share/man/man1" "$stage/usr/bin" && touch "$stage/usr/bin/other"
for _ in 1 2; do
  bash "$here/../tools/install.sh" install "$build" /usr "$stage" >"$out/install.out" 2>&1 ||
    fail "the install over folders failed: $(cat "$out/install.out")"
done
touch "$stage/usr/share/applications/mine.desktop"
bash "$here/../tools/install.sh" uninstall "$build" /usr >"$out/uninstall.out" 2>&1 ||
  fail "the uninstall over folders failed: $(cat "$out/uninstall.out")"
left=$(cd "$stage" && find . | sort | tr '\n' ' ')
[ "$left" = ". ./usr ./usr/bin ./usr/bin/other ./usr/share ./usr/share/applications \
./usr/share/applications/mine.desktop ./usr/share/man ./usr/share/man/man1 " ] ||
  fail "not the folders that were there and the one still used: $left"
rm -rf "$stage"

# As an ordinary user, where that user may not write.
copies=$(reachable_copies "$here/../tools/install.sh")
trap 'rm -rf "$copies"' EXIT
closed=$copies/closed
mkdir -p "$closed" && chmod 555 "$closed"
printf '%s\n' "$closed/usr/bin/tolverin" >"$copies/install_manifest.txt"
chmod a+r "$copies/install_manifest.txt"
said=$(as_user bash "$copies/install.sh" install "$copies" /usr "$closed" 2>&1) &&
  fail "an install where the user may not write passed"
grep -qF "su -c 'cmake --install $copies --prefix /usr'" <<<"$said" || fail "no su form: $said"
grep -qF "make install PREFIX=~/.local" <<<"$said" || fail "no home prefix offered: $said"
said=$(as_user bash "$copies/install.sh" uninstall "$copies" /usr 2>&1) &&
  fail "an uninstall where the user may not write passed"
grep -qF "su -c 'make uninstall'" <<<"$said" || fail "no su form for the uninstall: $said"
[ -z "$(ls -A "$closed")" ] || fail "written where the user may not write"

[ "$failures" = 0 ] && echo "install: all cases passed" || exit 1
