#!/usr/bin/env bash
# reference_test.sh TOLVERIN MANUAL COMPLETION: the reference where it stands twice held
# together: the options and variables of --help, the README's settings table, the manual page and
# the bash completion; the exit codes of --help, the README and the manual page; the packages the
# program names in its messages, which the README and the manual page name too, and no other on
# the manual page than those and the package's own relations. Then the completion's values, and
# no merge's conflict markers left in the reference's texts.
set -euo pipefail
tolverin=$1 manual=$2 completion=$3
root=$(cd "$(dirname "$0")/.." && pwd)
readme=$root/README.md
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
same() {  # same WHAT EXPECTED GOT: one word a line each, compared as sets
  [ "$(sort -u <<<"$2")" = "$(sort -u <<<"$3")" ] ||
    fail "$1: $(echo $2) against $(echo $3)"
}
help=$("$tolverin" --help)
page=$(sed 's/\\-/-/g; s/\\(aq/'"'"'/g' "$manual")  # the page's text, its minus signs plain

# Options and their variables.
options=$(grep -oE -- '--[a-z-]+' <<<"$help" | sort -u)
variables=$(grep -oE 'TOLVERIN_[A-Z_]+' <<<"$help" | sort -u)
table=$(grep -E '^\| `TOLVERIN_[A-Z_]+` \| `-' "$readme")
same "README's options" "$(grep -v -e --help -e --version <<<"$options")" \
  "$(sed -E 's/^\| `[A-Z_]+` \| [^|]*(--[a-z-]+)[^|]*\|.*/\1/' <<<"$table")"
same "README's variables" "$variables" "$(sed -E 's/^\| `([A-Z_]+)`.*/\1/' <<<"$table")"
same "the manual's options" "$options" \
  "$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' <<<"$page" | sed -n '/^\.TP/{n;p}' |
     sed -nE 's/^\.BI (--[a-z-]+)= .*/\1/p; s/^\.B (--[a-z-]+)(\\fR\[=.*)?$/\1/p
              s/^\.BR -[a-zA-Z] ", " (--[a-z-]+)$/\1/p')"
offered() {  # offered WORD...: what the completion offers for the last word
  bash -c 'source "$0"; COMP_WORDS=(tolverin "$@"); COMP_CWORD=$#; _tolverin
           printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@"
}
same "the completion's options" "$options" "$(offered -- | sed 's/=$//')"

# Exit codes: --help's summary, the README's table, the manual's EXIT STATUS.
codes() { tr ',' '\n' | tr -d ' ' | grep -E '^[0-9]+$' | sort -n -u; }
readme_codes=$(sed -n '/^### Exit codes/,/^No other code/p' "$readme" |
  sed -nE 's/^\| ([0-9][0-9, ]*) \|.*/\1/p' | codes)
same "the manual's exit codes" "$readme_codes" \
  "$(sed -n '/^\.SH EXIT STATUS/,/^\.PP/p' <<<"$page" | sed -nE 's/^\.B ([0-9][0-9, ]*)$/\1/p' | codes)"
same "the README's exit codes" "$readme_codes" \
  "$(sed -n '/^Exit status:/,/^See/p' <<<"$help" | sed -nE 's/^  ([0-9]+(, [0-9]+)*)( .*)?$/\1/p' | codes)"

# Packages: those the program's messages name, and the tools it starts.
named=$(grep -rhoE '(install|package) [a-z0-9][a-z0-9.+-]+' "$root/host" --include=*.cpp \
  --exclude-dir=windows | sed -E 's/^[a-z]+ //' | sort -u)
[ -n "$named" ] || fail "no package is named by the program"
started=$(grep -rhoE '= "qemu-[a-z-]+";' "$root/host" --include=*.cpp | tr -d '=";' | sort -u)
for word in $named $started; do
  grep -qw -- "$word" <<<"$page" || fail "the manual page does not name $word"
  grep -qw -- "$word" "$readme" "$root/docs/design.md" || fail "the README does not name $word"
done
control=$root/packaging/debian/control
related=$(sed -nE 's/^(Recommends|Suggests): //p' "$control" | tr ',' '\n' | tr -d ' ')
for word in $related; do
  grep -qw -- "$word" "$readme" || fail "the README does not name $word, which the package relates to"
done
on_page=$(grep -oE 'packages? [a-z0-9][a-z0-9.+-]+( and [a-z0-9][a-z0-9.+-]+)?' <<<"$page" |
  sed -E 's/^packages? //; s/ and /\n/' | sort -u)
for word in $on_page; do
  grep -qx -- "$word" <<<"$named"$'\n'"$related" ||
    fail "the manual page names $word, which neither the program nor the package names"
done

# Values: each word of the option, a list after its last comma, files, a unique prefix.
same "--ui's values" "$(printf '%s\n' auto window terminal script)" "$(offered --ui=)"
same "--ui=w" "window" "$(offered --ui = w)"
same "--winver's values" "$(printf '%s\n' auto 3.95 3.10 4.00)" "$(offered --winver "")"
same "--partition's values" "$(printf '%s\n' 1 2 3 4)" "$(offered --partition = "")"
same "--form=q" "$(printf '%s\n' qcow2 qcow qed)" "$(offered --form = q)"
same "--st=" "$(printf '%s\n' text json)" "$(offered --st = "")"
same "--answers=no,c" "no,cancel" "$(offered --answers = no,c)"
same "--answers=yes,no,n" "$(printf '%s\n' yes,no,no yes,no,none)" "$(offered --answers = yes,no,n)"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/win95.img" "$files/win95.log"
same "--drive's files" "$files/win95.img" "$(offered --drive = "$files/win95.i")"
same "--transcript's files" "$files/win95.log" "$(offered --transcript "$files/win95.l")"
same "--restart-command's value" "" "$(offered --restart-command = "")"

# A merge's conflict left in a text shows both sides to the reader.
markers=$(grep -nE '^(<<<<<<<|>>>>>>>)( |$)' "$readme" "$root"/docs/*.md "$manual" || true)
[ -z "$markers" ] || fail "conflict markers left: $markers"

[ "$failures" = 0 ] && echo "reference: all cases passed" || exit 1
