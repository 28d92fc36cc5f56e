#!/usr/bin/env bash
# recipes_test.sh TOLVERIN OUT: the README's recipes run as written, each block in a folder of
# its own that holds build/tolverin, examples/ and tools/, with a home of its own and no
# display: the test disk image is made, switched and read back, and converted to qcow2; the
# Wine prefix is made and its drive C: switched. Exits 77 (skipped) when a recipe's tools are
# missing.
set -euo pipefail
tolverin=$(realpath "$1") out=$2
root=$(cd "$(dirname "$0")/.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skipped=()

# recipe HEADING: the first sh block after the README's heading.
recipe() {
  awk -v heading="### $1" '
    $0 == heading { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }
  ' "$root/README.md"
}

# run HEADING TOOL...: the recipe in a fresh folder, its output in OUT/NAME.out; skipped
# without its tools.
run() {
  local heading=$1 name
  name=$(tr ' ' '-' <<<"$heading")
  shift
  for tool in "$@"; do
    PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null || { skipped+=("$heading: $tool is not installed"); return 1; }
  done
  local work=$out/$name
  rm -rf "$work" && mkdir -p "$work/build" "$work/home"
  ln -s "$tolverin" "$work/build/tolverin"
  ln -s "$root/examples" "$root/tools" "$work/"
  [ -n "$(recipe "$heading")" ] || { fail "no recipe under $heading"; return 1; }
  # No display: Wine's offers to install Mono and Gecko would wait for an answer.
  (cd "$work" && env -u DISPLAY HOME="$work/home" \
    bash -euo pipefail -c "$(recipe "$heading")") </dev/null >"$out/$name.out" 2>&1 ||
    { fail "$heading: $(tail -n 20 "$out/$name.out")"; return 1; }
}

rm -rf "$out" && mkdir -p "$out"
if run "Make a test disk image" qemu-img sfdisk mkfs.fat mcopy; then
  grep -q $'^BootWin=0\r$' "$out/Make-a-test-disk-image.out" || fail "the image's switch not read back"
  [ "$(qemu-img info --output=json "$out/Make-a-test-disk-image/win95.qcow2" |
       sed -nE 's/.*"format": "([a-z0-9]+)".*/\1/p')" = qcow2 ] || fail "no qcow2 image made"
fi
if run "Make a Wine prefix" wineboot wineserver attr; then
  # The prefix's wineserver lingers a few seconds after wineboot: it ends before the test does.
  WINEPREFIX=$out/Make-a-Wine-prefix/home/.wine-tolverin wineserver -w
  grep -a -q $'^BootWin=0\r$' "$out/Make-a-Wine-prefix/home/.wine-tolverin/drive_c/MSDOS.SYS" ||
    fail "the Wine prefix's MSDOS.SYS not switched"
fi

for why in "${skipped[@]}"; do echo "skipped: $why"; done
[ "$failures" = 0 ] || exit 1
[ ${#skipped[@]} -eq 0 ] || exit 77
echo "recipes: all cases passed"
