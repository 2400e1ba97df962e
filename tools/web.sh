#!/usr/bin/env bash
# Builds the browser version into build-web/ with Debian's Emscripten. SDL2, SDL2_ttf (with
# FreeType), SDL2_image and SQLite are built from Debian's own source packages, at the versions the
# desktop build links, and kept outside the clone for the next build on this machine ($SALVO_CACHE,
# default ~/.cache/salvo: one folder per Emscripten version, a stamp per library and source version
# holding the checksums of what it installed; a library whose files fail them is built again). Box2D is
# the game's own build's, from the same recipe as the desktop's (cmake/box2d.cmake).
# Usage: bash tools/web.sh [--serve [PORT] | --test [SCREENSHOT FOLDER] | --budgets]
#   --serve: serve the page on 127.0.0.1 afterwards (any free port unless PORT is given); with SCORE
#            SERVER (http://127.0.0.1:PORT of a running salvo-server) the page plays online through it
# Usage: bash tools/web.sh --serve [PORT [SCORE SERVER]]
#   --test: run the browser test in Debian's headless Chromium (web/test, puppeteer-core at its locked version)
#   --budgets: measure the first load, the time to the title and the worst board's frame against the native build
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/deps.sh --web

out=$root/build-web
deps=${SALVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/salvo}/web-libs/emscripten-$(dpkg-query -W -f='${Version}' emscripten)
prefix=$deps/prefix
jobs=${SALVO_WEB_JOBS:-$(nproc)}
mkdir -p "$out" "$deps/src" "$prefix/include" "$prefix/lib"
# One build at a time fills the cache; another waits for it.
exec 9>"$deps/lock"
flock 9
# Emscripten's JavaScript optimiser finds its modules among Debian's Node.js packages.
export NODE_PATH=/usr/share/nodejs
export EM_CACHE=${EM_CACHE:-}
[ -n "$EM_CACHE" ] || unset EM_CACHE

# source PACKAGE BINARY: unpacks Debian's source of PACKAGE at the version of the installed BINARY
# package (with Debian's patches) and prints its folder.
source_of() {
  local package=$1 version dir
  version=$(dpkg-query -W -f='${source:Version}' "$2")
  dir=$deps/src/$package-$version
  if [ ! -d "$dir" ]; then
    local work
    work=$(mktemp -d "$deps/src/fetch.XXXXXX")
    (cd "$work" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1 &&
      dpkg-source -x -- *.dsc unpacked >/dev/null)
    mv "$work/unpacked" "$dir"
    rm -rf "$work"
  fi
  echo "$dir"
}

# built NAME BINARY: true when NAME was already built at the installed version of BINARY and every
# file it installed is still as it was. The stamp holds those files' checksums.
stamp() { echo "$prefix/.built-$1-$(dpkg-query -W -f='${source:Version}' "$2")"; }
built() {
  local s
  s=$(stamp "$1" "$2")
  [ -s "$s" ] || return 1
  sha256sum --quiet --status -c "$s" && return 0
  echo "== $1: the cached build is damaged; building it again"
  rm -f "$s"
  return 1
}
# seal NAME BINARY FILE...: the stamp of NAME, over the files it installed.
seal() {
  local s
  s=$(stamp "$1" "$2")
  shift 2
  sha256sum "$@" >"$s.tmp"
  mv "$s.tmp" "$s"
}

cmake_lib() {
  local name=$1 binary=$2 package=$3
  shift 3
  built "$name" "$binary" && return 0
  echo "== $name (from Debian's $package source)"
  local src
  src=$(source_of "$package" "$binary")
  rm -rf "$deps/build-$name"
  emcmake cmake -S "$src" -B "$deps/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >"$deps/$name.log" 2>&1 ||
    { tail -n 30 "$deps/$name.log"; exit 1; }
  cmake --build "$deps/build-$name" -j"$jobs" >>"$deps/$name.log" 2>&1 || { tail -n 30 "$deps/$name.log"; exit 1; }
  cmake --install "$deps/build-$name" >>"$deps/$name.log" 2>&1 || { tail -n 30 "$deps/$name.log"; exit 1; }
  mapfile -t files <"$deps/build-$name/install_manifest.txt"
  seal "$name" "$binary" "${files[@]}"
  rm -rf "$deps/build-$name"
}

cmake_lib sdl2 libsdl2-dev libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
cmake_lib freetype libfreetype-dev freetype -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_lib sdl2_ttf libsdl2-ttf-dev libsdl2-ttf -DBUILD_SHARED_LIBS=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
  -DSDL2TTF_HARFBUZZ=OFF
cmake_lib sdl2_image libsdl2-image-dev libsdl2-image -DBUILD_SHARED_LIBS=OFF -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SAMPLES=OFF
# Its package file asks for libjpeg and libpng even when stb reads those formats. Once patched the
# pattern no longer matches, and the stamp is sealed over the patched file.
config=$prefix/lib/cmake/SDL2_image/SDL2_imageConfig.cmake
if grep -q '^if(SDL2IMAGE_\(JPG\|PNG\) AND NOT SDL2IMAGE_VENDORED' "$config"; then
  sed -i 's/^if(SDL2IMAGE_\(JPG\|PNG\) AND NOT SDL2IMAGE_VENDORED/if(SDL2IMAGE_\1 AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED/' \
    "$config"
  mapfile -t files < <(sed 's/^[0-9a-f]*  //' "$(stamp sdl2_image libsdl2-image-dev)")
  seal sdl2_image libsdl2-image-dev "${files[@]}"
fi

if ! built sqlite libsqlite3-dev; then
  echo "== sqlite (from Debian's sqlite3 source)"
  src=$(source_of sqlite3 libsqlite3-dev)
  rm -rf "$deps/build-sqlite"
  mkdir -p "$deps/build-sqlite"
  # The amalgamation is generated on the host (it needs tclsh), then compiled for the browser.
  (cd "$deps/build-sqlite" && "$src/configure" --disable-tcl >"$deps/sqlite.log" 2>&1 &&
    make -j"$jobs" sqlite3.c >>"$deps/sqlite.log" 2>&1 &&
    emcc -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION &&
    emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o && cp sqlite3.h sqlite3ext.h "$prefix/include/") ||
    { tail -n 30 "$deps/sqlite.log"; exit 1; }
  seal sqlite libsqlite3-dev "$prefix/lib/libsqlite3.a" "$prefix/include/sqlite3.h" "$prefix/include/sqlite3ext.h"
  rm -rf "$deps/build-sqlite"
fi

# Header-only libraries: Debian's own headers and CMake packages, copied so that /usr/include (with
# glibc's headers) never reaches an Emscripten compile.
for pkg in nlohmann-json3-dev libcli11-dev; do
  dpkg -L "$pkg" | while read -r f; do
    [ -f "$f" ] || continue
    case "$f" in
      /usr/include/*) rel=include/${f#/usr/include/} ;;
      /usr/share/cmake/*) rel=share/cmake/${f#/usr/share/cmake/} ;;
      /usr/lib/cmake/*) rel=lib/cmake/${f#/usr/lib/cmake/} ;;
      *) continue ;;
    esac
    mkdir -p "$prefix/$(dirname "$rel")"
    cmp -s "$f" "$prefix/$rel" || cp "$f" "$prefix/$rel"
  done
done
flock -u 9
echo "libraries ready in $prefix"

# Desktop targets this build needs (the icon maker, a recording game, the score server), from build/
# as tools/build.sh configures it. A folder already configured is only built, never configured again:
# in CI the other steps are running its tests and packing it meanwhile.
desktop() {
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  if [ -f build/CMakeCache.txt ]; then
    cmake --build build "${targets[@]}" >/dev/null
  else
    bash tools/build.sh build "${targets[@]}" >/dev/null
  fi
}

# The game: the desktop's sources with the browser's host, into build-web/ itself.
echo "== salvo for the browser"
emcmake cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSALVO_TESTS=OFF -DSALVO_BENCH=OFF \
  -DSALVO_WERROR=ON -DCMAKE_CXX_FLAGS=-fexceptions -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >"$out/cmake.log" 2>&1 ||
  { tail -n 30 "$out/cmake.log"; exit 1; }
cmake --build "$out/cmake" -j"$jobs" --target salvo_web
for f in index.html index.js index.wasm index.data; do test -s "$out/$f"; done

# The installable app: its icons from the game's own icon maker (a desktop tool), its manifest, and
# the service worker that keeps this build's files, named by a hash of them.
desktop salvo_icon
for size in 192 512; do build/salvo_icon "$out/icon-$size.png" "$size" >/dev/null; done
cp web/manifest.webmanifest "$out/"
app=(index.html index.js index.wasm index.data manifest.webmanifest icon-192.png icon-512.png)
version=$(cd "$out" && sha256sum "${app[@]}" | sha256sum | cut -c1-16)
list=$(printf "'%s', " "${app[@]}")
sed -e "s/@VERSION@/$version/" -e "s/@FILES@/[${list%, }]/" web/sw.js >"$out/sw.js"
echo "built $out/index.html (app version $version)"

case "${1:-}" in
  --serve) exec node web/serve.mjs "$out" "${2:-0}" ${3:+"$3"} ;;
  --test)
    # puppeteer-core downloads no browser: the test drives Debian's chromium.
    (cd web/test && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
    # A game recorded by the desktop build, for the page to play back.
    desktop salvo salvo-server
    replays=$(mktemp -d)
    trap 'rm -rf "$replays"' EXIT
    build/salvo --headless --autoplay --seed 3 --frames 1800 --store "$replays/store.sqlite" \
      --record "$replays/desktop.replay" >/dev/null
    # A score server on loopback, for the page's online sign-in.
    build/server/salvo-server --port 0 --port-file "$replays/port" --db "$replays/scores.sqlite" \
      --board CgkIsalvo0000EAIQAQ="Best level" --board CgkIsalvo0000EAIQAg=Panel >"$replays/server.log" 2>&1 &
    scores=$!
    trap 'kill "$scores" 2>/dev/null; wait "$scores" 2>/dev/null; rm -rf "$replays"' EXIT
    for _ in $(seq 100); do [ -s "$replays/port" ] && break; sleep 0.1; done
    [ -s "$replays/port" ] || { cat "$replays/server.log"; exit 1; }
    SALVO_DESKTOP_REPLAY="$replays/desktop.replay" SALVO_SCORE_SERVER="http://127.0.0.1:$(cat "$replays/port")" \
      node web/test/test.mjs "$out" ${2:+"$2"} ;;
  --budgets)
    (cd web/test && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
    desktop salvo
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # The worst board: eleven saved columns of seven blocks and a pickup each, and 100 balls.
    python3 - "$work/worst.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK (type IN ('int','real')), value NUMERIC NOT NULL)")
rows = [("LV", "int", 100), ("Balls", "int", 100), ("Size", "real", 0.25), ("0", "int", 1), ("Bgm", "int", 1)]
for c in range(11):
    pickup = (3 * c) % 11
    others = [r for r in range(11) if r != pickup]
    others = others[c % 10:] + others[:c % 10]
    value = [0] * 11
    value[pickup] = -1
    for r in others[:7]:
        value[r] = 60 + (c * 37 + r * 53) % 240
    rows += [(f"X{4 * c}Y{-20 + 4 * r}", "int", value[r]) for r in range(11)]
db.executemany("INSERT INTO kv VALUES (?, ?, ?)", rows)
db.commit()
PY
    printf '%s\n' '40 click Play4L' '120 press Button1' '122 drag -8 -4' '124 drag -8 -4' '126 drag -6 -3' '128 release' >"$work/volley.txt"
    node web/test/budgets.mjs "$out" build/salvo "$work/worst.sqlite" "$work/volley.txt" 900 ;;
esac
