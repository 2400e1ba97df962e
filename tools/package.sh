#!/usr/bin/env bash
# Makes the Debian package of Salvo from a build of tools/build.sh (Debian's build flags, the package's
# layout), the one the tests run on: out/salvo_<version>_<arch>.deb. A folder that is missing or out of
# date is built first; one configured otherwise is refused rather than shipped.
# Usage: bash tools/package.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}

bash tools/deps.sh
# What only packaging and its checks need: dpkg-shlibdeps, the validators, man.
packaging=(file lintian desktop-file-utils appstream man-db)
missing=()
for p in "${packaging[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  echo "package: installing ${#missing[@]} packages (${missing[*]})"
  { $sudo apt-get -o DPkg::Lock::Timeout=300 -qq update && \
    $sudo apt-get -o DPkg::Lock::Timeout=300 -y -qq install "${missing[@]}"; } >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; exit 1; }
fi

# A folder that exists is brought up to date as it was configured, never configured again: the tests
# may be running on it meanwhile, and in CI there is nothing left to build.
if [ -f "$dir/build.ninja" ]; then
  built=$(cmake --build "$dir" 2>&1) || { printf '%s\n' "$built"; exit 1; }
  grep -q "no work to do" <<<"$built" || echo "package: $dir was out of date; built what had changed"
else
  echo "package: building $dir first"
  bash tools/build.sh "$dir"
fi
cache=$dir/CMakeCache.txt
for setting in CMAKE_BUILD_TYPE:STRING=None SALVO_WERROR:BOOL=ON SALVO_SANITIZE:BOOL=OFF SALVO_BUNDLE_FONT:BOOL=OFF \
  SALVO_INSTALL_BINDIR:STRING=games SALVO_INSTALL_MODULEDIR:STRING=lib/games/salvo; do
  grep -qxF "$setting" "$cache" || { echo "package: $dir is not configured by tools/build.sh (no $setting)" >&2; exit 1; }
done
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
  grep -q "^CMAKE_CXX_FLAGS:STRING=.* $flag\( \|$\)" "$cache" ||
    { echo "package: $dir was not built with Debian's flags (no $flag)" >&2; exit 1; }
done
test -f "$dir/packaging/salvo.6.gz" || { echo "package: no manual page was made (help2man: tools/deps.sh)" >&2; exit 1; }

# Its own scratch folder, so that tests run on the same build meanwhile never see a half-made package.
rm -rf "$dir/cpack"
(cd "$dir" && cpack -G DEB -B "$(pwd)/cpack" >/dev/null)
mkdir -p out
rm -f out/salvo_*.deb
cp "$dir"/cpack/salvo_*.deb out/
rm -rf "$dir/cpack"
ls out/salvo_*.deb
