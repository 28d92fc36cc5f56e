#!/usr/bin/env bash
# layers_test.sh: every include of the program points down: switch/ to services/ and the host's
# interface, services/ to the host's interface, never back up. (The host processes, main.cpp
# and the host itself, stand above the program they run.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
failures=0
up() {  # up PATTERN FILE...: the includes in the files of what lies above them
  local pattern=$1 found
  shift
  found=$(grep -rnE "^#include \"($pattern)/" "$@" || true)
  [ -z "$found" ] || { echo "FAIL: an include points up:"; echo "$found"; failures=$((failures + 1)); }
}
up switch "$root/services"
up 'switch|services' "$root"/host/*.h "$root/host/platform.cpp"
[ "$failures" = 0 ] && echo "layers: every include points down" || exit 1
