#!/usr/bin/env bash
# Installs the dependencies, builds and plays. With no display the game runs headless and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh build
exec ./build/salvo "$@"
