#!/usr/bin/env bash
# Installs the dependencies, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh build -DSALVO_WERROR=ON
ctest --test-dir build --output-on-failure -j"$(nproc)"
