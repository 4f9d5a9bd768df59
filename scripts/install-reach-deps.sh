#!/usr/bin/env bash
# Installs the desktop applications that the reach tests (tests/reach) start, from Debian's packages.
# Without arguments: the set that CI runs. With --all: also the slow or large ones (LibreOffice Writer).
set -euo pipefail
packages=(
    mousepad           # GTK 3 editor
    gnome-text-editor  # GTK 4 editor
    qterminal          # Qt 5 terminal
    chromium           # browser
    xterm              # X toolkit terminal
    xfce4-terminal     # VTE terminal
    dbus-x11           # a session bus for the GTK 4 and VTE applications
)
if [ "${1:-}" = "--all" ]; then
    packages+=(libreoffice-writer)
fi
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
