# Sourced by the tests that run the program on real boxes: a drive C: whose msdos.sys is as
# Windows 95 leaves it (BootWin=1; read-only, hidden, system, archive), and what a run left there.
# Failures go to the sourcing test's fail.
boot_fixture=$(cd "$(dirname "${BASH_SOURCE[0]}")/../examples" && pwd)/MSDOS.SYS
put_boot_file=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tools" && pwd)/put-boot-file.sh

# make_drive DIR: a fresh drive C: in DIR.
make_drive() {
  rm -rf "$1"
  mkdir -p "$1"
  "$put_boot_file" "$boot_fixture" "$1/msdos.sys"
}

# The checks of what a run left on drive C: DIR.
boot_file_alone() {
  [ "$(ls -A "$1")" = msdos.sys ] || fail "the drive holds $(ls -A "$1" | tr '\n' ' ')"
  local attributes
  attributes=$(getfattr --only-values -n user.DOSATTRIB "$1/msdos.sys" 2>/dev/null) || true
  [ "$attributes" = 0x27 ] || fail "attributes ${attributes:-none}, not 0x27"
  [ "$(stat -c %A "$1/msdos.sys")" = -r--r--r-- ] || fail "modes $(stat -c %A "$1/msdos.sys")"
}

boot_file_untouched() {
  cmp -s "$boot_fixture" "$1/msdos.sys" || fail "msdos.sys was changed"
  boot_file_alone "$1"
}

# Every line as it was, but BootWin=0: the next start brings MSDOS mode.
boot_file_set_to_msdos() {
  cmp -s <(sed 's/^BootWin=1\r$/BootWin=0\r/' "$boot_fixture") "$1/msdos.sys" ||
    fail "msdos.sys is not the fixture with BootWin=0: $(grep -a BootWin "$1/msdos.sys")"
  boot_file_alone "$1"
}

# transcript_shows FILE FIELD VALUES...: the field of each box in the transcript, in order.
transcript_shows() {
  local file=$1 field=$2 seen
  shift 2
  seen=$(grep -oE "\"$field\":[^,}]*" "$file" 2>/dev/null | cut -d: -f2 | tr '\n' ' ') || true
  [ "$seen" = "$* " ] || fail "transcript's $field: ${seen:-nothing}, not $*"
}
