#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 30 s) on its
# corpus. Crashes are kept under fuzz/crashes/ to become regression cases.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! command -v clang++ >/dev/null || ! installed libclang-rt-14-dev; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-14-dev
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSALVO_FUZZ=ON -DSALVO_TESTS=OFF -DSALVO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target script_fuzz settings_fuzz store_fuzz replay_fuzz
mkdir -p fuzz/crashes
for target in script settings store replay; do
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$target" ] && cp -r "fuzz/corpus/$target/." "$work/"
  [ -d "fuzz/regressions/$target" ] && cp -r "fuzz/regressions/$target/." "$work/"
  echo "== fuzz $target for ${seconds}s"
  ./build-fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="fuzz/crashes/${target}-" "$work" 2>&1 | tail -n 3
done
