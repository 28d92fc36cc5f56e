#!/usr/bin/env bash
# Runs the image fuzzer on a corpus kept in the build tree, seeded with the images it builds
# (IMAGE_FUZZ_SEEDS) and the inputs kept in tests/fuzz/image_seeds, and prints libFuzzer's
# summary. Usage: run_image_fuzz.sh FUZZER CORPUS_DIR [libFuzzer flags...]; fails when the
# fuzzer finds a fault. Each input may take 10 s and allocate 256 MiB at once, no more.
set -euo pipefail
fuzzer=$1 corpus=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
crashes=$corpus-crashes
log=$corpus.log

mkdir -p "$corpus" "$crashes"
if compgen -G "$here/image_seeds/*" >/dev/null; then cp "$here"/image_seeds/* "$corpus"/; fi
status=0
IMAGE_FUZZ_SEEDS=$corpus "$fuzzer" -timeout=10 -malloc_limit_mb=256 -artifact_prefix="$crashes/" \
  "$@" "$corpus" >"$log" 2>&1 || status=$?
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "image fuzzer failed with $status; the input is kept in $crashes, the whole log in $log:"
  grep -v -E '^#[0-9]+[[:space:]]' "$log" | head -n 200
fi
exit "$status"
