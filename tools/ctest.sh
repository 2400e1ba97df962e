#!/usr/bin/env bash
# Runs the tests of a build folder once, then once more only those that failed. A test that passed
# only on the second run is printed as FLAKY (the build still passes); one that failed twice fails it.
# Both runs use one seed for every test that draws random cases, printed first, so a failure can be
# replayed: SALVO_TEST_SEED=N ctest --test-dir BUILD -R NAME. The tests get a temporary folder of
# their own and must leave it empty.
# Usage: bash tools/ctest.sh BUILD [ctest arguments...]
set -euo pipefail
dir=${1:?usage: bash tools/ctest.sh BUILD [ctest arguments...]}
shift
export SALVO_TEST_SEED=${SALVO_TEST_SEED:-$(( $(date +%s%N) % 4294967296 ))}
echo "tests: SALVO_TEST_SEED=$SALVO_TEST_SEED"
tmp=$(mktemp -d)
# Open to others: one test drops root to check file permissions.
chmod 1777 "$tmp"
trap 'rm -rf "$tmp"' EXIT
export TMPDIR=$tmp

failed_log=$dir/Testing/Temporary/LastTestsFailed.log
rm -f "$failed_log"
if ctest --test-dir "$dir" --output-on-failure "$@"; then
  first=()
else
  [ -s "$failed_log" ] || { echo "tests: ctest failed before running the tests" >&2; exit 1; }
  mapfile -t first < <(cut -d: -f2- "$failed_log")
fi
again=()
if [ ${#first[@]} -gt 0 ]; then
  echo "tests: ${#first[@]} failed; running them once more with the same seed"
  if ! ctest --test-dir "$dir" --output-on-failure --rerun-failed "$@"; then
    [ -s "$failed_log" ] && mapfile -t again < <(cut -d: -f2- "$failed_log")
    [ ${#again[@]} -gt 0 ] || again=("${first[@]}")
  fi
  for t in "${first[@]}"; do
    printf '%s\n' "${again[@]}" | grep -qxF -- "$t" || echo "FLAKY: $t (passed only on the second run; SALVO_TEST_SEED=$SALVO_TEST_SEED)"
  done
fi
left=$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
if [ -n "$left" ]; then
  echo "tests: the tests left these in the temporary folder:" >&2
  printf '  %s\n' $left >&2
  exit 1
fi
if [ ${#again[@]} -gt 0 ]; then
  echo "tests: failed twice (SALVO_TEST_SEED=$SALVO_TEST_SEED):" >&2
  printf '  %s\n' "${again[@]}" >&2
  exit 1
fi
echo "tests: all passed"
