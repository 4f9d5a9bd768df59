#!/usr/bin/env bash
# Builds Keyvane if needed and starts it on the current display, or on a virtual one (Xvfb with openbox)
# where none exists.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

if [ -z "${DISPLAY:-}" ]; then
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$display_file")"
    rm -f "$display_file"
    openbox >/dev/null 2>&1 &
    openbox_pid=$!
    trap 'kill "$openbox_pid" "$xvfb_pid" 2>/dev/null || true' EXIT
    echo "No display was set: started a virtual one at $DISPLAY"
fi

config_app=build/Keyvane.app/Contents/MacOS/Keyvane
agent=build/Keyvane.app/Contents/MacOS/KeyvaneAgent32.app/Contents/MacOS/KeyvaneAgent
if [ -x "$config_app" ]; then
    "$config_app" &
fi
echo "Starting the agent (Ctrl-C stops it). Shortcuts are read from ~/.config/preferences/org.keyvane.Keyvane.plist;"
echo "example plug-ins are in build/bundles and go into ~/.local/share/contextual-menu-items."
"$agent"
