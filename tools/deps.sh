#!/usr/bin/env bash
# Installs what building, testing and playing Salvo need on Debian 12 (idempotent).
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  libbox2d-dev libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  fonts-dejavu-core xvfb xauth gnuplot-nox xdotool
  curl libcpp-httplib-dev libhiredis-dev libcurl4-openssl-dev libssl-dev redis-server redis-tools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi
