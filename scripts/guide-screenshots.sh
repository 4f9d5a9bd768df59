#!/usr/bin/env bash
# guide-screenshots.sh [PREFIX] [OUT_DIR] - the user guide's pictures of the pop-up menu, taken from an
# installed Keyvane (PREFIX, /usr by default: the Debian package) on a virtual display (Xvfb with
# openbox), in a scratch home that holds one Nautilus script, one Thunar action and the example text
# scripts. Saves into OUT_DIR (docs/images by default):
#   popup-text-scripts.png         - the menu for selected text, a text script chosen;
#   popup-file-manager-actions.png - the menu for a selected file, the Nautilus scripts open.
# The menu is opened by keyvane-menu, as a file manager's action or a terminal opens it, and walked with
# the keyboard. Look at the pictures before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-/usr}
out=$(mkdir -p "${2:-docs/images}" && cd "${2:-docs/images}" && pwd)
keyvane_menu=$prefix/bin/keyvane-menu
agent=$(dirname "$(readlink -f "$keyvane_menu")")/KeyvaneAgent
[ -x "$agent" ] || { echo "no installed Keyvane under $prefix (looked for $agent)" >&2; exit 1; }
for tool in Xvfb openbox xdotool import convert; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: bash scripts/install-deps.sh" >&2; exit 1; }
done

scratch=$(mktemp -d)
pids=()
finish() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
unset XDG_DATA_DIRS XDG_CONFIG_DIRS
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/nautilus/scripts" "$XDG_CONFIG_HOME/Thunar" "$HOME/Documents"
chmod 700 "$XDG_RUNTIME_DIR"

# What a user of the file managers already has: a Nautilus script and a Thunar custom action.
printf '#!/bin/sh\nexec xdg-open "$1"\n' > "$XDG_DATA_HOME/nautilus/scripts/Open With Default Application"
chmod +x "$XDG_DATA_HOME/nautilus/scripts/Open With Default Application"
cat > "$XDG_CONFIG_HOME/Thunar/uca.xml" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<unique-id>1700000000000000-1</unique-id>
	<command>xterm -e sh -c 'cd %d; exec $SHELL'</command>
	<description>Opens a terminal in the folder</description>
	<patterns>*</patterns>
	<directories/>
	<text-files/>
	<other-files/>
</action>
</actions>
XML
echo "quarterly figures" > "$HOME/Documents/report.txt"

display_file=$scratch/display
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp -noreset 3> "$display_file" > "$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")" GDK_BACKEND=x11 NO_AT_BRIDGE=1
openbox > /dev/null 2>&1 &
pids+=($!)

# Waits until the command succeeds (at most 20 s).
eventually() { for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done; return 1; }
"$agent" > "$scratch/agent.log" 2>&1 &
pids+=($!)
registered() { compgen -G "$XDG_DATA_HOME/macplatform/services/*.plist" > /dev/null; }
eventually registered || { cat "$scratch/agent.log" >&2; exit 1; }

menu_shown() { xdotool search --onlyvisible --class KeyvaneAgent > /dev/null 2>&1; }
# Opens the menu for the arguments at the pointer, walks it with the keys given and saves the screen.
picture() {
    local name=$1 keys=$2
    shift 2
    xdotool mousemove 300 120
    "$keyvane_menu" "$@" > "$scratch/$name.log" 2>&1 &
    local menu_pid=$!
    eventually menu_shown || { import -window root "$scratch/$name-failed.png"; cat "$scratch/$name.log" "$scratch/agent.log" >&2; exit 1; }
    for key in $keys; do
        xdotool key --delay 120 "$key"
        sleep 0.3 # the submenu opens on the next frame; nothing to wait for that the X server reports
    done
    # The menu alone, with a margin of the (black) screen around it.
    import -window root "$scratch/$name.png"
    convert "$scratch/$name.png" -trim +repage -bordercolor black -border 16 "$out/$name.png"
    echo "saved $out/$name.png"
    # Escape closes one level at a time; keyvane-menu ends when the whole menu has gone.
    for _ in $keys x; do
        xdotool key Escape
        sleep 0.3
    done
    wait_for_exit() { ! kill -0 "$menu_pid" 2> /dev/null; }
    eventually wait_for_exit || { echo "keyvane-menu did not end after the menu closed" >&2; exit 1; }
    # A menu closed without a choice is cleaned up a second later; the agent ignores requests until then.
    sleep 1.5
}
picture popup-text-scripts "${KEYVANE_TEXT_KEYS:-Down Down Down Down Down Down}" --text $'pears\napples\nfigs'
picture popup-file-manager-actions "${KEYVANE_FILE_KEYS:-Down Right}" -- "$HOME/Documents/report.txt"
