#!/usr/bin/env bash
# Installs every Debian package that building Keyvane and running its tests need.
set -euo pipefail
packages=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libplist-dev libplist-utils
    libglib2.0-dev libjson-glib-dev libxkbcommon-dev libwayland-dev libwayland-bin
    libx11-dev libxres-dev libxfixes-dev libxtst-dev xvfb openbox x11-utils xdotool
    libgtk-3-dev libgtk-layer-shell-dev fonts-dejavu-core
    thunar libthunarx-3-dev caja libcaja-extension-dev nemo libnemo-extension-dev dbus
    nautilus libnautilus-extension-dev libgtk-4-dev
    pcmanfm libfm-dev libfm-gtk-dev
    libkf5kio-dev
    liblua5.4-dev
    zlib1g-dev
    imagemagick
    sway wtype grim
    kwin-wayland plasma-wayland-protocols
    clang libclang-rt-14-dev clang-format lld
    dpkg-dev lintian
)
source "$(dirname "${BASH_SOURCE[0]}")/apt-install-missing.sh"
apt_install_missing "${packages[@]}"
