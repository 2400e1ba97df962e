#!/usr/bin/env bash
# Installs the dependencies, builds with warnings as errors and runs every test (tools/ctest.sh: a
# test that fails is run once more and, if it then passes, reported as FLAKY).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh build -DSALVO_WERROR=ON
bash tools/ctest.sh build -j"$(nproc)"
