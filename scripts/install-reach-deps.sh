#!/usr/bin/env bash
# Installs the desktop applications that the reach tests (tests/reach) start, from Debian's packages.
# Without arguments: the set that CI runs. With --all: also the slow or large ones (LibreOffice Writer,
# Firefox, Konsole with its KDE libraries).
set -euo pipefail
packages=(
    mousepad           # GTK 3 editor
    gnome-text-editor  # GTK 4 editor
    qterminal          # Qt 5 terminal
    chromium           # browser
    xterm              # X toolkit terminal
    xfce4-terminal     # VTE terminal
    gnome-terminal     # VTE terminal through a server the session bus starts
    dbus-x11           # a session bus for the GTK 4 and VTE applications
)
if [ "${1:-}" = "--all" ]; then
    packages+=(libreoffice-writer firefox-esr konsole dolphin)
fi
source "$(dirname "${BASH_SOURCE[0]}")/apt-install-missing.sh"
apt_install_missing "${packages[@]}"
