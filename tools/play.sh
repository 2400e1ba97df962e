#!/usr/bin/env bash
# Installs the dependencies, builds the game alone (into build/, which tools/test.sh then completes)
# and plays. With no display the game runs a short headless demo, and this says what it did.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
mkdir -p build
echo "play: building the game into build/ (log: build/play-build.log)"
bash tools/build.sh build --target salvo >build/play-build.log 2>&1 ||
  { tail -n 30 build/play-build.log >&2; echo "play: the build failed (all of it in build/play-build.log)" >&2; exit 1; }
if [ $# -gt 0 ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/salvo "$@"
fi
dump=$(mktemp)
trap 'rm -f "$dump"' EXIT
./build/salvo --dump "$dump"
# The dump's first "frame" is the run's own and its first "LV" the game controller's: the level on the
# screen (the store's, further down, is the one of the last board saved).
frames=$(grep -m1 -o '"frame": *[0-9]*' "$dump" | grep -o '[0-9]*$')
level=$(grep -m1 -o '"LV": *[0-9]*' "$dump" | grep -o '[0-9]*$')
echo "play: the demo played ${frames:-?} frames and reached level ${level:-?}"
