#!/usr/bin/env bash
# run-tests.sh TREE JOBS [LABEL]: ctest in TREE, its whole output in TREE/test.log; on screen only
# what is not a test that passed or was skipped (so a failure's output and the summary), then
# each skipped test with the reason it gave. Exits as ctest did.
set -euo pipefail
tree=$1 jobs=$2 label=${3:-$1}
log=$tree/test.log
echo "make test: the tests in $label (every line goes to $log)"
set +e
(cd "$tree" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log" |
  grep --line-buffered -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(Passed|\*\*\*Skipped|Not Run) +[0-9.]+ sec$' |
  sed '/^The following tests did not run:$/,/^$/d'
status=${PIPESTATUS[0]}
set -e
bash "$(dirname "$0")/skipped-tests.sh" "$log" "$tree/Testing/Temporary/LastTest.log"
exit "$status"
