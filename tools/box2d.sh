#!/usr/bin/env bash
# Unpacks Debian's box2d source package (with Debian's patches) into the cache, once per version,
# and prints its folder. The build compiles it with its own fixed flags (cmake/box2d.cmake), for the
# desktop and the browser alike, and finds it there; it never downloads anything itself.
# The cache: $SALVO_CACHE_DIR, else ${XDG_CACHE_HOME:-~/.cache}/salvo. Needs deb-src entries
# (tools/deps.sh adds them) and dpkg-dev.
set -euo pipefail
cache=${SALVO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/salvo}
# The newest version the archive offers; a folder already unpacked at it is used as it is.
version=$(apt-cache showsrc --only-source box2d 2>/dev/null | sed -n 's/^Version: //p' |
  sort -V | tail -n 1)
if [ -z "$version" ]; then
  # With no package lists (a cleaned image, say), one already unpacked here does.
  cached=$(ls -d "$cache"/box2d-*/debian/changelog 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$cached" ]; then
    dirname "$(dirname "$cached")"
    exit 0
  fi
  echo "box2d: apt knows no box2d source package (run tools/deps.sh: it adds the deb-src entries)" >&2
  exit 1
fi
dir=$cache/box2d-$version
if [ ! -f "$dir/debian/changelog" ]; then
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/fetch.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  if ! (cd "$work" && apt-get source -qq --download-only "box2d=$version" >fetch.log 2>&1 &&
    dpkg-source -x -- ./*.dsc unpacked >>fetch.log 2>&1); then
    cat "$work/fetch.log" >&2
    echo "box2d: could not fetch or unpack Debian's box2d $version source" >&2
    exit 1
  fi
  # Whole or not at all: the build takes any folder here as complete.
  rm -rf "$dir"
  mv "$work/unpacked" "$dir"
fi
echo "$dir"
