#!/usr/bin/env bash
# Configures and builds into build/ (or $1) the one way the README, the tests and the Debian package
# share: Debian's build flags with all hardening, warnings as errors and the package's layout, so that
# what tools/package.sh ships is the build the tests ran on. Compiler outputs go through ccache when it
# is installed. Other arguments go to CMake's configure step, except --target NAME, which builds NAME
# only (tools/play.sh builds the game alone; tools/test.sh then builds the rest in the same folder).
# Usage: bash tools/build.sh [BUILD] [-DNAME=VALUE...] [--target NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-build}
shift || true
configure=() targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    targets+=(--target "${2:?--target needs a name}")
    shift 2
  else
    configure+=("$1")
    shift
  fi
done

# Debian's flags as a package build gets them, less the source path written into the objects: with it
# no clone elsewhere could reuse a compiler output.
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all reproducible=-fixfilepath,-fixdebugpath}
flag() { dpkg-buildflags --get "$1"; }
# Dated by the changelog, as dpkg-buildpackage does: the manual page reads the same on every build.
SOURCE_DATE_EPOCH=$(date -d "$(dpkg-parsechangelog -l packaging/changelog -S Date)" +%s)
export SOURCE_DATE_EPOCH
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Paths under the clone hashed relative to it: another clone of the same sources hits the cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
# Build type None: the flags are Debian's alone (optimisation, debug information, fortified functions).
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DSALVO_WERROR=ON "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$(flag CXXFLAGS) $(flag CPPFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flag LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flag LDFLAGS)" \
  -DSALVO_INSTALL_BINDIR=games -DSALVO_INSTALL_MODULEDIR=lib/games/salvo "${configure[@]}" >/dev/null
cmake --build "$dir" -j"${SALVO_JOBS:-$(nproc)}" "${targets[@]}"
