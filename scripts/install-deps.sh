#!/usr/bin/env bash
# Installs every Debian package that building Keyvane and running its tests need.
set -euo pipefail
packages=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libplist-dev libplist-utils
    libglib2.0-dev
    libx11-dev libxres-dev libxtst-dev xvfb openbox x11-utils
    libgtk-3-dev fonts-dejavu-core
    thunar libthunarx-3-dev caja libcaja-extension-dev dbus
    liblua5.4-dev
    zlib1g-dev
    imagemagick
    clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
