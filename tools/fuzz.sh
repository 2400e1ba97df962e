#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 30 s) on its
# corpus. Crashes are kept under fuzz/crashes/ to become regression cases; any crash fails the run
# once every target has had its time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! command -v clang++ >/dev/null || ! installed libclang-rt-14-dev; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-14-dev
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSALVO_FUZZ=ON -DSALVO_TESTS=OFF -DSALVO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"${SALVO_JOBS:-$(nproc)}" --target script_fuzz settings_fuzz store_fuzz replay_fuzz
mkdir -p fuzz/crashes
# Every target runs, also after one has crashed; the crashes are listed at the end.
failed=()
for target in script settings store replay; do
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$target" ] && cp -r "fuzz/corpus/$target/." "$work/"
  [ -d "fuzz/regressions/$target" ] && cp -r "fuzz/regressions/$target/." "$work/"
  echo "== fuzz $target for ${seconds}s"
  status=0
  # Whatever a target makes in the temporary folder goes with its run.
  mkdir "$work.tmp"
  TMPDIR=$work.tmp ./build-fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="fuzz/crashes/${target}-" "$work" > "$work.log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    failed+=("$target")
    tail -n 30 "$work.log"
  else
    tail -n 3 "$work.log"
  fi
  if [ -n "$(ls -A "$work.tmp")" ]; then
    echo "fuzz: $target left $(ls -A "$work.tmp" | tr '\n' ' ')in the temporary folder" >&2
    failed+=("$target")
  fi
  rm -rf "$work" "$work.log" "$work.tmp"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${failed[*]} failed; their inputs are in fuzz/crashes/:" >&2
  ls -l fuzz/crashes >&2
  exit 1
fi
