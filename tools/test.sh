#!/usr/bin/env bash
# Installs the dependencies, builds everything with warnings as errors (tools/build.sh: the build
# tools/play.sh starts and tools/package.sh packages) and runs every test (tools/ctest.sh: a failed
# test runs once more; failing either time fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh build
bash tools/ctest.sh build -j"${SALVO_TEST_JOBS:-$(nproc)}"
