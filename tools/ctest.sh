#!/usr/bin/env bash
# Runs the tests of a build folder once, then once more only those that failed, with the same seed.
# A test that fails twice fails the run; so does one that passed only on the second run (FLAKY: an
# intermittent fault is still a fault), unless tests/known-flaky.txt lists it with its reason: a listed
# test still runs and is reported, but its passing rerun does not fail the run. The seed, printed first,
# is what every test that draws random cases uses, so a failure can be replayed:
# SALVO_TEST_SEED=N ctest --test-dir BUILD -R NAME. The tests get a temporary folder of their own and
# must leave it empty.
# Usage: bash tools/ctest.sh BUILD [ctest arguments...]  (SALVO_KNOWN_FLAKY=FILE reads another list)
set -euo pipefail
dir=${1:?usage: bash tools/ctest.sh BUILD [ctest arguments...]}
shift
list=${SALVO_KNOWN_FLAKY:-$(dirname "$0")/../tests/known-flaky.txt}
export SALVO_TEST_SEED=${SALVO_TEST_SEED:-$(( $(date +%s%N) % 4294967296 ))}
echo "tests: SALVO_TEST_SEED=$SALVO_TEST_SEED"

# The list: one test a line, its name and then why it is known to be flaky; # starts a comment.
declare -A reason=()
if [ -f "$list" ]; then
  mapfile -t names < <(ctest --test-dir "$dir" -N | sed -n 's/^ *Test *#[0-9]*: //p')
  while read -r name why; do
    [ -n "$name" ] && [[ $name != \#* ]] || continue
    if [ -z "$why" ]; then
      echo "tests: $list lists $name without a reason" >&2
      exit 2
    fi
    printf '%s\n' "${names[@]}" | grep -qxF -- "$name" || { echo "tests: $list lists $name, which is no test of $dir" >&2; exit 2; }
    reason[$name]=$why
  done <"$list"
fi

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
again=() flaky=()
if [ ${#first[@]} -gt 0 ]; then
  echo "tests: ${#first[@]} failed; running them once more with the same seed"
  if ! ctest --test-dir "$dir" --output-on-failure --rerun-failed "$@"; then
    [ -s "$failed_log" ] && mapfile -t again < <(cut -d: -f2- "$failed_log")
    [ ${#again[@]} -gt 0 ] || again=("${first[@]}")
  fi
  for t in "${first[@]}"; do
    printf '%s\n' "${again[@]}" | grep -qxF -- "$t" && continue
    if [ -n "${reason[$t]:-}" ]; then
      echo "KNOWN FLAKY: $t (passed only on the second run; SALVO_TEST_SEED=$SALVO_TEST_SEED; listed: ${reason[$t]})"
    else
      echo "FLAKY: $t (passed only on the second run; SALVO_TEST_SEED=$SALVO_TEST_SEED)"
      flaky+=("$t")
    fi
  done
fi
status=0
left=$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
if [ -n "$left" ]; then
  echo "tests: the tests left these in the temporary folder:" >&2
  printf '  %s\n' $left >&2
  status=1
fi
if [ ${#again[@]} -gt 0 ]; then
  echo "tests: failed twice (SALVO_TEST_SEED=$SALVO_TEST_SEED):" >&2
  printf '  %s\n' "${again[@]}" >&2
  status=1
fi
if [ ${#flaky[@]} -gt 0 ]; then
  echo "tests: failed, then passed on the rerun: an intermittent fault (SALVO_TEST_SEED=$SALVO_TEST_SEED;" \
    "list a test in $list only with its reason):" >&2
  printf '  %s\n' "${flaky[@]}" >&2
  status=1
fi
[ $status -ne 0 ] || echo "tests: all passed"
exit $status
