#!/usr/bin/env bash
# ensure_packages_test.sh: tools/ensure-packages.sh as an ordinary user (as nobody, when the
# test runs as root): silent for installed packages; for a missing one, one failure that names
# it and prints a command that installs it as root, with su, that the shell can read.
set -euo pipefail
script=$(cd "$(dirname "$0")/../tools" && pwd)/ensure-packages.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
as_user() {
  if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi
}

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

[ "$failures" = 0 ] && echo "ensure-packages: all cases passed" || exit 1
