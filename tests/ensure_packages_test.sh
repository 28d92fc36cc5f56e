#!/usr/bin/env bash
# ensure_packages_test.sh: tools/ensure-packages.sh as an ordinary user (as nobody, when the
# test runs as root, from a copy nobody can reach): silent for installed packages; for a missing
# one, or a missing architecture with it, one failure that names them and prints one command
# that adds all of it as root, with su, that the shell can read; sudo only where sudo is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/other_user_lib.sh"
copies=$(reachable_copies "$here/../tools/ensure-packages.sh")
trap 'rm -rf "$copies"' EXIT
script=$copies/ensure-packages.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

said=$(as_user bash "$script" dpkg 2>&1) || fail "an installed package refused: $said"
[ -z "$said" ] || fail "an installed package talked: $said"

missing=tolverin-no-such-package
if said=$(as_user bash "$script" dpkg "$missing" 2>&1); then fail "a missing package passed"; fi
grep -qx "missing packages: $missing" <<<"$said" || fail "the missing package not named: $said"
su_line=$(grep -E "^  su -c '" <<<"$said" || true)
[ -n "$su_line" ] || fail "no su form: $said"
command=${su_line#  su -c \'}
command=${command%\'}
[[ $command == *"apt-get install -y --no-install-recommends $missing" ]] ||
  fail "the su form does not install it: $su_line"
sh -n -c "$command" || fail "the su form's command does not parse: $command"

# An architecture that is missing comes first in the same command; no sudo where there is none.
said=$(as_user env PATH=/usr/bin:/bin bash "$script" --architecture tolverin-no-arch dpkg 2>&1) &&
  fail "a missing architecture passed"
grep -qx "missing architecture: tolverin-no-arch" <<<"$said" || fail "the architecture not named: $said"
grep -qx "  su -c 'dpkg --add-architecture tolverin-no-arch && apt-get update'" <<<"$said" ||
  fail "no one command adds the architecture: $said"
if ! command -v sudo >/dev/null; then
  ! grep -q sudo <<<"$said" || fail "sudo offered where there is none: $said"
fi

[ "$failures" = 0 ] && echo "ensure-packages: all cases passed" || exit 1
