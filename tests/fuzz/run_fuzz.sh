#!/usr/bin/env bash
# Runs the rewrite fuzzer on a corpus kept in the build tree, seeded from tests/fuzz/seeds and
# the example boot files, and prints libFuzzer's summary: inputs tried (#N DONE), cov:, ft:.
# Usage: run_fuzz.sh FUZZER CORPUS_DIR [libFuzzer flags...]; fails when the fuzzer finds a fault.
set -euo pipefail
fuzzer=$1 corpus=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples
crashes=$corpus-crashes
log=$corpus.log

mkdir -p "$corpus" "$crashes"
cp "$here"/seeds/* "$corpus"/
# a leading byte picks the scenario: '0' Windows 95, '1' Windows 3.10, both answered No
{ printf 0; cat "$examples/MSDOS.SYS"; } >"$corpus/example_msdos_sys"
{ printf 1; cat "$examples/MSDOS.W40"; } >"$corpus/example_msdos_w40"

status=0
"$fuzzer" -dict="$here/boot_file.dict" -artifact_prefix="$crashes/" "$@" "$corpus" >"$log" 2>&1 ||
  status=$?
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "fuzzer failed with $status; the input is kept in $crashes, the whole log in $log:"
  grep -v -E '^#[0-9]+[[:space:]]' "$log" | head -n 200
fi
exit "$status"
