#!/usr/bin/env bash
# Installs the dependencies, builds the game alone (into build/, which tools/test.sh then completes)
# and plays. With no display the game runs headless and says what it did.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
mkdir -p build
echo "play: building the game into build/ (log: build/play-build.log)"
bash tools/build.sh build --target salvo >build/play-build.log 2>&1 ||
  { tail -n 30 build/play-build.log >&2; echo "play: the build failed (all of it in build/play-build.log)" >&2; exit 1; }
exec ./build/salvo "$@"
