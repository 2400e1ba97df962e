#!/usr/bin/env bash
# Builds the Debian package of Salvo with Debian's build flags: out/salvo_<version>_<arch>.deb.
# Usage: bash tools/package.sh [build folder, default build-package]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}

bash tools/deps.sh
# What only packaging and its checks need: the manual page maker, dpkg-shlibdeps, the validators, man.
packaging=(help2man dpkg-dev file lintian desktop-file-utils appstream man-db)
missing=()
for p in "${packaging[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi

# Dated by the changelog, as dpkg-buildpackage does: the manual page reads the same on every build.
export SOURCE_DATE_EPOCH=$(date -d "$(dpkg-parsechangelog -l packaging/changelog -S Date)" +%s)
# Build type None: the flags are Debian's alone (optimisation, all hardening, fortified functions).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DSALVO_TESTS=OFF -DSALVO_BENCH=OFF -DSALVO_BUNDLE_FONT=OFF \
  -DSALVO_INSTALL_BINDIR=games -DSALVO_INSTALL_MODULEDIR=lib/games/salvo -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  >/dev/null
cmake --build "$dir" -j"$(nproc)"
test -f "$dir/packaging/salvo.6.gz" || { echo "package: no manual page was made" >&2; exit 1; }

rm -f out/salvo_*.deb
(cd "$dir" && cpack -G DEB -B "$(pwd)/cpack" >/dev/null)
mkdir -p out
cp "$dir"/cpack/salvo_*.deb out/
ls out/salvo_*.deb
