#!/usr/bin/env bash
# Installs what building, testing and playing Salvo need on Debian 12 (idempotent): among them ccache,
# dpkg-dev for Debian's build flags and help2man for the manual page (tools/build.sh), with the deb-src
# entries from which Box2D's source (tools/box2d.sh) and, for the browser, the other libraries' sources
# are fetched. With --web also what the browser build needs: Emscripten and Chromium for its test.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config ccache dpkg-dev help2man
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  fonts-dejavu-core xvfb xauth gnuplot-nox xdotool
  curl libcpp-httplib-dev libhiredis-dev libicu-dev libcurl4-openssl-dev libssl-dev redis-server redis-tools
)
web=false
if [ "${1:-}" = "--web" ]; then
  web=true
  packages+=(emscripten tcl chromium)
  # A Node.js from elsewhere brings its own npm; Debian's npm would conflict with it.
  command -v npm >/dev/null || packages+=(nodejs npm)
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
update=false
if ! grep -rqs '^\(Types: *deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # A deb-src twin of every deb entry, so `apt-get source` finds the versions installed here.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    grep -q '^Types: *deb$' "$f" || continue
    sed 's/^Types: *deb$/Types: deb-src/' "$f" | $sudo tee "/etc/apt/sources.list.d/salvo-src-$(basename "$f")" >/dev/null
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/salvo-src.list >/dev/null
  fi
  update=true
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# apt's and dpkg's own lines (hundreds on a fresh machine) go to a log, shown only when a step fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
quiet() { "$@" >"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "deps: $* failed" >&2; exit 1; }; }
export DEBIAN_FRONTEND=noninteractive
# Another apt (an unattended upgrade) may hold the lock for a while.
apt=($sudo apt-get -o DPkg::Lock::Timeout=300 -y -qq)
if [ ${#missing[@]} -gt 0 ] || $update; then
  echo "deps: updating the package lists"
  quiet "${apt[@]}" update
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${#missing[@]} packages (${missing[*]})"
  quiet "${apt[@]}" install "${missing[@]}"
fi
# Box2D is built by the project from Debian's source, at fixed flags (cmake/box2d.cmake).
bash "$(dirname "$0")/box2d.sh" >/dev/null
