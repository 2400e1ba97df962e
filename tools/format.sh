#!/usr/bin/env bash
# Formats the C++ sources with .clang-format.
#   bash tools/format.sh                 formats every tracked source in place
#   bash tools/format.sh --check         changes nothing; shows what is not formatted and fails
#   bash tools/format.sh --check REF     the same, for the lines changed since the merge base with REF
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
base=${1:-}
if [ $# -gt 1 ] || [[ $base == -* ]]; then
  echo "usage: bash tools/format.sh [--check [REF]]" >&2
  exit 2
fi
if ! command -v clang-format >/dev/null || ! command -v git-clang-format >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang-format
fi

if [ -n "$base" ]; then
  merge_base=$(git merge-base "$base" HEAD)
  if [ $check = 1 ]; then
    # git clang-format prints a diff, or a line saying there is nothing to change.
    out=$(git clang-format --quiet --diff --extensions cpp,h "$merge_base" -- || true)
    if [ -n "$out" ] && ! grep -q "^no modified files\|did not modify any files" <<<"$out"; then
      printf '%s\n' "$out"
      echo "format: lines changed since $base are not formatted (bash tools/format.sh $base fixes them)" >&2
      exit 1
    fi
  else
    git clang-format --quiet --extensions cpp,h "$merge_base" -- || true
  fi
  exit 0
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ $check = 0 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! clang-format --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -; then
    bad=1
  fi
done
if [ $bad = 1 ]; then
  echo "format: the files above are not formatted (bash tools/format.sh fixes them)" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
