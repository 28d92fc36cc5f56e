#!/usr/bin/env bash
# skipped-tests.sh CTEST_OUTPUT LAST_TEST_LOG: each test ctest lists as not run, with the reason
# its output gave: the line after GoogleTest's "Skipped", or a script's "skipped: ..." line.
set -euo pipefail
names=$(sed -n '/^The following tests did not run:$/,/^$/p' "$1" |
  sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \((Skipped|Not Run|Disabled)\)$/\1/p')
[ -n "$names" ] || exit 0
echo "Skipped, and why:"
while IFS= read -r name; do
  reason=$(awk -v name="$name" '
    $0 ~ /^[0-9]+\/[0-9]+ Testing: / { inside = (substr($0, index($0, ": ") + 2) == name) }
    inside && after_skip { print; exit }
    inside && / Skipped$/ { after_skip = 1 }
    inside && /^skipped: / { sub(/^skipped: /, ""); print; exit }
  ' "$2")
  echo "  $name: ${reason:-no reason given}"
done <<<"$names"
