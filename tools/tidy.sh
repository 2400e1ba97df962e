#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over src/ in parallel, with the compile commands of a
# build folder (default build/, made by tools/test.sh). Fails on any finding.
# Usage: bash tools/tidy.sh [build folder] [source folder...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
[ $# -gt 0 ] || set -- src
if [ ! -f "$dir/compile_commands.json" ]; then
  echo "tidy: no $dir/compile_commands.json (build first: bash tools/build.sh $dir)" >&2
  exit 2
fi
if ! command -v run-clang-tidy >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang-tidy
fi
paths=()
for p in "$@"; do paths+=("$(realpath "$p")/"); done
# The database holds GCC's flags; clang need not know every warning they name.
run-clang-tidy -quiet -p "$dir" -j"${JOBS:-$(nproc)}" -extra-arg=-Wno-unknown-warning-option "${paths[@]}" \
  > "$dir/tidy.log" 2>&1 || { grep -E "(warning|error): " "$dir/tidy.log" | sort -u >&2; echo "tidy: findings above (all of it in $dir/tidy.log)" >&2; exit 1; }
echo "tidy: no findings in $*"
