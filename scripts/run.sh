#!/usr/bin/env bash
# Builds Keyvane if needed and starts it: the agent in the background and the configuration application.
# On the current display it runs until the application's window is closed (the agent keeps running, as
# it would when installed). Where no display exists it starts a virtual one (Xvfb with openbox), saves a
# picture of the main window, prints its path and stops everything again (`--keep` keeps it running).
set -euo pipefail
cd "$(dirname "$0")/.."
keep=false
[ "${1:-}" = "--keep" ] && keep=true
build=${KEYVANE_BUILD_DIR:-build} # another build folder, already configured, may be named here

bash scripts/install-deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target Keyvane FileActions TextActions FileManagerActions TextScripts

config_app=$build/Keyvane.app/Contents/MacOS/Keyvane
agent=$build/Keyvane.app/Contents/MacOS/KeyvaneAgent32.app/Contents/MacOS/KeyvaneAgent

# The example plug-ins must be in a Contextual Menu Items folder for their commands to show. When none
# of the folders has them (not installed yet), the build's bundles become the all-users folder for the
# programs started here, so nothing is copied into the home folder. The all-users folder is
# /usr/local/share's wherever XDG_DATA_DIRS lists it, else the list's first entry: the run's folder
# takes /usr/local/share's place at the front.
plugin_folders=("${XDG_DATA_HOME:-$HOME/.local/share}/contextual-menu-items")
IFS=: read -r -a data_dirs <<< "${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for dir in "${data_dirs[@]}"; do plugin_folders+=("$dir/contextual-menu-items"); done
# The system's folder, where the Debian package puts them: the architecture's library folder.
plugin_folders+=("/usr/lib/$(gcc -print-multiarch 2> /dev/null)/contextual-menu-items")
examples_found=false
for folder in "${plugin_folders[@]}"; do
    [ -d "$folder/TextActions.plugin" ] && [ -d "$folder/FileActions.plugin" ] && examples_found=true
done
if $examples_found; then
    echo "The example plug-ins are already installed; using the installed ones."
else
    run_data=$(cd "$build" && pwd)/run-data
    mkdir -p "$run_data"
    ln -sfn ../bundles "$run_data/contextual-menu-items"
    run_dirs=$run_data
    for dir in "${data_dirs[@]}"; do
        [ -n "$dir" ] && [ "$(realpath -m "$dir")" != /usr/local/share ] && run_dirs+=":$dir"
    done
    export XDG_DATA_DIRS=$run_dirs
    echo "The example plug-ins are not installed: using the built ones in $build/bundles as the all-users"
    echo "Contextual Menu Items folder for this run (XDG_DATA_DIRS starts with $run_data)."
fi

virtual=false
if [ -z "${DISPLAY:-}" ]; then
    virtual=true
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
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

echo "Shortcuts are read from ${XDG_CONFIG_HOME:-$HOME/.config}/preferences/org.keyvane.Keyvane.plist."
"$agent" &
agent_pid=$!
echo "Started the agent (pid $agent_pid)."

if ! $virtual; then
    "$config_app" || true
    echo "Keyvane closed; the agent (pid $agent_pid) keeps its hot keys. Stop it with: kill $agent_pid"
    exit 0
fi

"$config_app" &
config_pid=$!
trap 'kill "$config_pid" "$agent_pid" "$openbox_pid" 2>/dev/null; kill "$xvfb_pid" 2>/dev/null || true' EXIT
# The main window is the largest window named Keyvane (the toolkit keeps small hidden ones too).
main_window_geometry() {
    xwininfo -root -tree 2>/dev/null | awk '/"Keyvane": \("Keyvane"/ {
        split($(NF-1), size, "x"); split(size[2], rest, "+")
        area = size[1] * rest[1]
        if (area > best) { best = area; geometry = $NF; sub(/^\+/, "", geometry); print size[1] "x" rest[1] "+" geometry }
    }' | tail -n1
}
geometry=""
for _ in $(seq 300); do
    geometry=$(main_window_geometry)
    [ -n "$geometry" ] && break
    sleep 0.1
done
picture="$(cd "$build" && pwd)/keyvane-main-window.png"
if [ -n "$geometry" ]; then
    sleep 1 # let the window take its size and draw its contents before the picture is taken
    geometry=$(main_window_geometry)
    import -window root -crop "$geometry" +repage "$picture"
else
    echo "The main window did not appear; a picture of the whole screen is kept instead."
    import -window root "$picture"
fi
echo "Picture of the main window: $picture"
if $keep; then
    echo "Running on $DISPLAY until Ctrl-C."
    wait "$config_pid" || true
fi
