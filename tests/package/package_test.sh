#!/usr/bin/env bash
# The Debian package on this machine: made by tools/package.sh from build/ (or $1), checked by lintian (no errors),
# installed with apt-get, its menu entry and AppStream data validated, the game played for 60
# headless frames from the entry's Exec line as a desktop user would start it and a screenshot drawn
# through its installed module, then removed again,
# also when a check fails. Before that, `cmake --install` into a scratch root: the layout, and an
# installed game finding the font beside it when the system has none. Needs root.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" -ne 0 ]; then
  echo "package test: needs root (it installs and removes the package)" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' salvo 2>/dev/null | grep -q "install ok installed"; then
  echo "package test: a salvo package is already installed; the test would remove it" >&2
  exit 1
fi

fail() {
  echo "package test: $*" >&2
  exit 1
}

work=$(mktemp -d)
chmod 755 "$work"  # the desktop user below reaches its home in here
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    "${apt[@]}" purge salvo >/dev/null || echo "package test: could not remove salvo" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Other programs on the machine may hold dpkg's lock for a while.
apt=(apt-get -o DPkg::Lock::Timeout=300 -y -qq)
export DEBIAN_FRONTEND=noninteractive

# The package of build/, the build the tests run on (made first when it is missing or out of date).
build=${1:-build}
bash tools/package.sh "$build"
deb=$(ls out/salvo_*.deb)
sizes=(16 22 24 32 48 64 128 256 512)

echo "== cmake --install into a scratch root"
DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
prefix=$work/root/usr
for f in games/salvo share/applications/org.salvogame.salvo.desktop share/metainfo/org.salvogame.salvo.metainfo.xml \
  share/man/man6/salvo.6.gz share/doc/salvo/copyright share/doc/salvo/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "cmake --install left out $f"
done
for n in "${sizes[@]}"; do
  file -b "$prefix/share/icons/hicolor/${n}x${n}/apps/salvo.png" | grep -q "PNG image data, $n x $n," ||
    fail "the ${n}x${n} icon is not a $n x $n PNG"
done
# The menu entry, the AppStream data and the icon together, as a software centre reads them.
appstreamcli validate-tree --no-net --pedantic "$work/root"

# The installed game's own font, with the system's fonts hidden in a mount namespace of its own.
font_log() {  # font_log LOG: a headless screenshot run of the scratch install, its log in LOG
  unshare -m sh -c 'mount -t tmpfs none /usr/share/fonts && exec "$@"' sh \
    "$prefix/games/salvo" --headless --frames 3 --store "$work/font.sqlite" --screenshot "$work/font.png" --log "$1" \
    >/dev/null
}
if unshare -m sh -c 'mount -t tmpfs none /usr/share/fonts' 2>/dev/null; then
  font_log "$work/none.log"
  grep -q "no font found" "$work/none.log" || fail "with no font anywhere the game did not say so"
  mkdir -p "$prefix/share/salvo/fonts"
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
    "$prefix/share/salvo/fonts/"
  font_log "$work/own.log"
  if grep -q "no font found" "$work/own.log"; then fail "the installed game missed its font in share/salvo/fonts"; fi
  echo "installed font found"
else
  echo "installed font: skipped (cannot mount here)"
fi

echo "== lintian"
# Its scratch files (mldbm-elf-*) stay in the work folder, removed with it.
mkdir "$work/lintian"
TMPDIR=$work/lintian lintian --fail-on error --display-info "$deb" | tee "$work/lintian.txt"
echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"

echo "== install"
installed=1
"${apt[@]}" install "./$deb" >/dev/null
for dep in fonts-dejavu-core libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libsqlite3-0; do
  dpkg-query -W -f='${Depends}' salvo | grep -q "$dep" || fail "the package does not depend on $dep"
done
# Box2D is built into the game, from its own recipe.
if dpkg-query -W -f='${Depends}' salvo | grep -q libbox2d; then fail "the package depends on the system's Box2D"; fi
desktop=/usr/share/applications/org.salvogame.salvo.desktop
desktop-file-validate "$desktop"
appstreamcli validate --no-net --pedantic /usr/share/metainfo/org.salvogame.salvo.metainfo.xml
version=$(dpkg-query -W -f='${Version}' salvo)
grep -q "<release version=\"$version\"" /usr/share/metainfo/org.salvogame.salvo.metainfo.xml ||
  fail "the AppStream data has no release $version"
for n in "${sizes[@]}"; do
  [ -f "/usr/share/icons/hicolor/${n}x${n}/apps/salvo.png" ] || fail "no ${n}x${n} icon installed"
done

# The manual page renders without a warning and names every option of the installed game's help.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l /usr/share/man/man6/salvo.6.gz >"$work/man.txt" 2>"$work/man.err"
[ ! -s "$work/man.err" ] || fail "the manual page has warnings: $(cat "$work/man.err")"
for option in $(/usr/games/salvo --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" "$work/man.txt" || fail "the manual page misses $option"
done

echo "== the menu entry's Exec line, as a desktop user without a display"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -ra command <<<"${exec_line//%[fFuUick]/}"
home=$work/home
mkdir -p "$home"
chown nobody "$home"
# A desktop session's PATH on Debian (login.defs), which holds /usr/games.
runuser -u nobody -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
  "${command[@]}" --headless --frames 60
[ -f "$home/.local/share/salvo/salvo/store.sqlite" ] || fail "the store is not where the manual page says"
echo "played 60 frames from: $exec_line"
# A headless screenshot loads the window and sound module from where the package put it.
runuser -u nobody -- env -i HOME="$home" /usr/games/salvo --headless --frames 3 --store "$home/shot.sqlite" \
  --screenshot "$home/shot.png" >/dev/null
file -b "$home/shot.png" | grep -q "PNG image data" || fail "the installed game drew no screenshot"
echo "installed module loaded"

echo "== remove"
"${apt[@]}" purge salvo >/dev/null
installed=0
[ ! -e /usr/games/salvo ] && [ ! -e "$desktop" ] || fail "removing the package left its files"
echo "package test passed"
