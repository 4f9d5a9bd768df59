#!/usr/bin/env bash
# compare.sh - Keyvane's hot-key run against the daemons a user would pick instead (xbindkeys, sxhkd) and
# against the floor (an X client that grabs the key and writes the file itself), in one run on one
# private Xvfb display with openbox; also the pop-up with 50 plug-ins and the agent's memory.
#
#   bench/peers/compare.sh [BUILD_DIR]          (default: build-perf, a Release build of this tree)
#
# Every contender is bound to Control-F5 (one at a time) and its action writes the same file; keytimer
# fakes the key through XTest and waits with inotify for the file to be written. Environment knobs:
# PRESSES (timed presses per contender, 300), WARMUP (20), GAP_MS (pause before each press, 20),
# SOAK (presses before the second memory reading, 10000), POPUPS (30), NO_BUILD=1 (skip the build),
# ROWS (the groups measured besides the floor, among: peers no-context paired helper primary mousepad
# thunar nautilus popup soak bezel; all when unset), e.g. ROWS=thunar for a file manager's rows alone.
# Not a test: ctest never runs it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build-perf}" && pwd)
presses=${PRESSES:-300}
warmup=${WARMUP:-20}
gap_ms=${GAP_MS:-20}
soak=${SOAK:-10000}
popups=${POPUPS:-30}
# wants GROUP: whether the group's rows are measured in this run.
wants() { [[ -z ${ROWS:-} || " $ROWS " == *" $1 "* ]]; }

# --- tools ------------------------------------------------------------------------------------------
missing=()
for tool in xbindkeys sxhkd Xvfb openbox xprop xdotool; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    packages=()
    for tool in "${missing[@]}"; do
        case $tool in
        Xvfb) packages+=(xvfb) ;;
        xprop) packages+=(x11-utils) ;;
        *) packages+=("$tool") ;;
        esac
    done
    echo "installing ${packages[*]}" >&2
    if [[ $(id -u) -eq 0 ]]; then apt-get install -y "${packages[@]}" >/dev/null; else sudo apt-get install -y "${packages[@]}" >/dev/null; fi
fi

if [[ -z ${NO_BUILD:-} ]]; then
    cmake --build "$build_dir" -j2 --target KeyvaneAgent keytimer bench_TouchFile quillpick QuillpickSelectionApp \
        fixture_MenuScript >/dev/null
    # A file manager's rows are left out where its development files are missing.
    cmake --build "$build_dir" -j2 --target keyvane-thunar >/dev/null 2>&1 || true
    cmake --build "$build_dir" -j2 --target keyvane-nautilus >/dev/null 2>&1 || true
fi
bundles=$build_dir/bundles
agent=$build_dir/Keyvane.app/Contents/MacOS/KeyvaneAgent32.app/Contents/MacOS/KeyvaneAgent
keytimer=$build_dir/bench/peers/keytimer
selection_app=$(find "$build_dir" -name QuillpickSelectionApp -type f -perm -u+x | head -n1)
quillpick_module=$(find "$build_dir" -name 'libquillpick*.so' -o -name 'quillpick.so' | head -n1)
for file in "$agent" "$keytimer" "$bundles/bench-plugins/TouchFile.plugin" "$bundles/test-plugins/MenuScript.plugin" \
    "$selection_app" "$quillpick_module"; do
    [[ -e $file ]] || { echo "missing: $file (build the targets above)" >&2; exit 1; }
done

# --- a private home and display ------------------------------------------------------------------------
work=$(mktemp -d /tmp/keyvane-peers.XXXXXX)
pids=()
cleanup() {
    exec 3>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/private-desktop.sh"
start_private_desktop 70

results=$work/results.txt
: >"$results"
# measure NAME KEY: timed presses; one line "NAME n=... median_us=..." in the results.
measure() {
    local name=$1 key=$2
    local line
    line=$("$keytimer" press "$key" "$target" "$presses" "$warmup" "$gap_ms" "$work/samples-$name.txt") || {
        echo "$name: presses were lost: $line" >&2
        exit 1
    }
    echo "$name $line" | tee -a "$results"
}
# press_until KEY EXPECTED TRIES: presses until the command writes EXPECTED (the contender or the front
# application may still be starting); false when it never did.
press_until() {
    for _ in $(seq "$3"); do
        "$keytimer" press "$1" "$target" 1 0 0 >/dev/null 2>&1 && [[ $(cat "$target") == "$2" ]] && return 0
        sleep 0.25
    done
    return 1
}
# measure_context NAME KEY EXPECTED: timed presses with the key tapped, then held down until the file is
# written as a hand holds it (the hot key's grab has the keyboard while the agent asks for the context);
# every press's file must read EXPECTED, and the last one too.
measure_context() {
    local name=$1 key=$2 expected=$3
    KEYTIMER_EXPECT=$expected measure "$name" "$key"
    KEYTIMER_HOLD=1 KEYTIMER_EXPECT=$expected measure "$name-held" "$key"
    [[ $(cat "$target") == "$expected" ]] || { echo "$name: the context was not \"$expected\": $(cat "$target")" >&2; exit 1; }
}
# until_ready KEY: presses until the contender answers (it may still be starting).
until_ready() {
    for _ in $(seq 20); do
        "$keytimer" press "$1" "$target" 1 0 0 >/dev/null 2>&1 && return 0
        sleep 0.25
    done
    echo "the contender never answered $1" >&2
    exit 1
}
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
memory() {
    local pid=$1 label=$2
    local rss fds
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    echo "memory $label rss_kib=$rss fds=$fds" | tee -a "$results"
}

# A plain X client in front: no helper in it and no provider script named after it.
"$keytimer" window PlainClient >"$work/window.out" &
window_pid=$!
pids+=($window_pid)
for _ in $(seq 200); do grep -q active "$work/window.out" 2>/dev/null && break; sleep 0.05; done
grep -q active "$work/window.out" || { echo "the plain window never became the active one" >&2; exit 1; }

# --- the floor -----------------------------------------------------------------------------------------
"$keytimer" floor C-F5 "$target" >"$work/floor.out" &
floor_pid=$!
until_ready C-F5
measure floor C-F5
stop "$floor_pid"

# --- xbindkeys and sxhkd, each forking a shell that touches the file ------------------------------------------
if wants peers; then
    cat >"$work/xbindkeysrc" <<EOF
"touch $target"
  control + F5
EOF
    xbindkeys -n -f "$work/xbindkeysrc" >/dev/null 2>&1 &
    peer_pid=$!
    until_ready C-F5
    measure xbindkeys C-F5
    stop "$peer_pid"

    cat >"$work/sxhkdrc" <<EOF
ctrl + F5
    touch $target
EOF
    SXHKD_SHELL=/bin/sh sxhkd -c "$work/sxhkdrc" >/dev/null 2>&1 &
    peer_pid=$!
    until_ready C-F5
    measure sxhkd C-F5
    stop "$peer_pid"
fi

# --- Keyvane ---------------------------------------------------------------------------------------------
cp -r "$bundles/bench-plugins/TouchFile.plugin" "$XDG_DATA_HOME/contextual-menu-items/"
for index in $(seq 0 49); do
    cp -r "$bundles/test-plugins/MenuScript.plugin" "$XDG_DATA_HOME/contextual-menu-items/Menu$index.plugin"
done
printf 'item 0 0 1 Open\nitem 0 0 2 Copy\nsubmenu More\nitem 0 0 3 Inner\nend\n' >"$work/menu.txt"
export KEYVANE_TEST_MENU_SCRIPT=$work/menu.txt

# write_preferences [BEZEL_IMAGE]: Control-F5 runs Touch (files preferred), Control-F7 the same with text
# preferred, Control-F6 pops the menu up.
write_preferences() {
    local bezel=""
    [[ -n ${1:-} ]] && bezel="<key>BEZEL_IMAGE</key><string>$1</string>"
    local record='<dict><key>PLUGIN</key><string>TouchFile.plugin</string><key>SUBMENU</key><string>/</string><key>NAME</key><string>Touch</string>'
    cat >"$XDG_CONFIG_HOME/preferences/org.keyvane.Keyvane.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
<key>VERSION</key><integer>2</integer>
$bezel
<key>CM_SHORTCUTS</key><array>
$record<key>PREFERS_TEXT_CONTEXT</key><false/><key>KEYCHAR</key><string>F5</string><key>MODIFIERS</key><integer>4096</integer><key>KEYCODE</key><integer>96</integer></dict>
$record<key>PREFERS_TEXT_CONTEXT</key><true/><key>KEYCHAR</key><string>F7</string><key>MODIFIERS</key><integer>4096</integer><key>KEYCODE</key><integer>98</integer></dict>
</array>
<key>SHOW_MENU_SHORTCUT</key><dict><key>KEYCHAR</key><string>F6</string><key>MODIFIERS</key><integer>4096</integer><key>KEYCODE</key><integer>97</integer></dict>
</dict>
</plist>
EOF
}

start_agent() {
    "$agent" >"$work/agent-$1.out" 2>&1 &
    agent_pid=$!
    pids+=($agent_pid)
}

write_preferences
start_agent plain
sleep 2
memory "$agent_pid" at-rest
until_ready C-F5
if wants no-context; then
    KEYTIMER_EXPECT=- measure keyvane-no-context C-F5
    [[ $(cat "$target") == - ]] || { echo "the command got a context: $(cat "$target")" >&2; exit 1; }
fi
# The same press paired with the floor's: a second floor on Control-F8 and the agent's Control-F5 pressed
# in turn, so that both are measured in the same moments and what the machine does meanwhile weighs on
# both alike. The figure is the median of the differences within each pair.
if wants paired; then
    floor_file=$(dirname "$target")/floor-written
    "$keytimer" floor C-F8 "$floor_file" >"$work/paired-floor.out" &
    paired_floor=$!
    pids+=($paired_floor)
    for _ in $(seq 100); do grep -q grabbed "$work/paired-floor.out" 2>/dev/null && break; sleep 0.05; done
    line=$("$keytimer" pair C-F8 "$floor_file" C-F5 "$target" "$presses" "$warmup" "$gap_ms") || {
        echo "paired presses were lost: $line" >&2
        exit 1
    }
    echo "keyvane-no-context-paired $line" | tee -a "$results"
    stop "$paired_floor"
fi

# The test GTK application with the text-selection helper in front, "world" selected.
if wants helper; then
    mkfifo "$work/app.in"
    XDG_DATA_DIRS=$system_data_dirs GTK_MODULES=$quillpick_module "$selection_app" <"$work/app.in" >"$work/app.out" 2>/dev/null &
    pids+=($!)
    exec 3>"$work/app.in"
    for _ in $(seq 200); do grep -q active "$work/app.out" 2>/dev/null && break; sleep 0.05; done
    grep -q active "$work/app.out" || { echo "the GTK application never became the active one" >&2; exit 1; }
    echo "entry 6 11 hello world" >&3
    for _ in $(seq 200); do grep -q done "$work/app.out" 2>/dev/null && break; sleep 0.05; done
    # The helper's port comes up with the application's main loop: press until the selection arrives.
    press_until C-F7 world 40 || true
    # Every press's file is read: a press that got no text (the application counted itself inactive while
    # the hot key's grab held the keyboard) shows in "unexpected". The figure only counts if the command got
    # the selection.
    measure_context keyvane-helper-text C-F7 world
    exec 3>&-
fi

# An X client that owns the PRIMARY selection in front, with no helper in it and no provider script: the
# built-in source converts the selection on the agent's own connection.
if wants primary; then
    "$keytimer" window SelectionClient "selected in a plain X client" >"$work/selection-window.out" &
    pids+=($!)
    for _ in $(seq 200); do grep -q active "$work/selection-window.out" 2>/dev/null && break; sleep 0.05; done
    grep -q active "$work/selection-window.out" || { echo "the selection window never became the active one" >&2; exit 1; }
    measure_context keyvane-primary-text C-F7 "selected in a plain X client"
    kill "${pids[-1]}" 2>/dev/null || true
fi

# stop_session SESSION PROGRAM: ends the program run by dbus-run-session SESSION, so that the session
# ends by itself and takes its bus and the services the bus started with it (ending only the session's
# command would leave them running).
stop_session() {
    local program_pid
    program_pid=$(pgrep -P "$1" -x "$2" || true)
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
    stop "$1"
}

# A real X11 application owning PRIMARY: Mousepad (GTK 3, without the helper and without a provider
# script), its whole text selected with its own Control-A.
if ! wants mousepad; then
    :
elif command -v mousepad >/dev/null && command -v xdotool >/dev/null && command -v dbus-run-session >/dev/null; then
    printf 'selected in Mousepad' >"$work/reach notes.txt"
    XDG_DATA_DIRS=$system_data_dirs GSETTINGS_BACKEND=memory dbus-run-session -- mousepad "$work/reach notes.txt" \
        >"$work/mousepad.out" 2>&1 &
    mousepad_session=$!
    pids+=($mousepad_session)
    for _ in $(seq 400); do xdotool getactivewindow getwindowname 2>/dev/null | grep -q 'reach notes' && break; sleep 0.05; done
    xdotool key --clearmodifiers ctrl+a
    press_until C-F7 "selected in Mousepad" 40 || true
    measure_context keyvane-primary-mousepad C-F7 "selected in Mousepad"
    stop_session "$mousepad_session" mousepad
else
    echo "mousepad, xdotool or dbus-run-session missing: no row for a real application's PRIMARY" >&2
fi

# A file manager in front with Keyvane's extension: the files-preferring key gets the folder shown with
# nothing selected (three exchanges with the extension: selection, insertion location, alias), then both
# files after the file manager's own Control-A (one exchange for the selection, one alias each). File
# managers load extensions only from their own folder: a copy goes there for the run (as root) and is
# taken out at the end.
# file_manager_rows NAME PROGRAM BUILT_EXTENSION SYSTEM_FOLDER CLICK_FIRST [ENVIRONMENT...]
file_manager_rows() {
    local name=$1 program=$2 built=$3 system_dir=$4 click_first=$5
    shift 5
    local copy=${system_dir:+$system_dir/keyvane-bench-$name.so}
    if ! command -v "$program" >/dev/null || [[ ! -e $built ]] || ! command -v dbus-run-session >/dev/null ||
        [[ -z $copy ]] || ! cp "$built" "$copy" 2>/dev/null; then
        echo "$program, dbus-run-session, its extension or a writable $system_dir missing: no $name row" >&2
        return 0
    fi
    extension_copy=$copy
    trap 'rm -f "$extension_copy"; cleanup' EXIT
    mkdir -p "$work/$name-folder"
    touch "$work/$name-folder/one.txt" "$work/$name-folder/two.txt"
    env XDG_DATA_DIRS="$system_data_dirs" "$@" dbus-run-session -- "$program" "$work/$name-folder" >"$work/$name.out" 2>&1 &
    local session=$!
    pids+=($session)
    # Until the window is the active one and its extension answers.
    press_until C-F5 "list 1" 80 || true
    measure_context "keyvane-$name-folder" C-F5 "list 1"
    if [[ $click_first == click ]]; then
        # The keyboard reaches the view once it is clicked: on its empty lower part, selecting nothing.
        local WIDTH HEIGHT window
        window=$(xdotool getactivewindow)
        eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
        xdotool mousemove --window "$window" $((WIDTH * 3 / 4)) $((HEIGHT * 3 / 4)) click 1
    fi
    xdotool key --clearmodifiers ctrl+a
    press_until C-F5 "list 2" 40 || true
    measure_context "keyvane-$name-selection" C-F5 "list 2"
    stop_session "$session" "$(basename "$program")"
    rm -f "$copy"
}
wants thunar && file_manager_rows thunar thunar "$build_dir/filemanagers/thunarx-3/keyvane-thunar.so" \
    "$(pkg-config --variable=extensionsdir thunarx-3 2>/dev/null || true)" no
# Nautilus 43 (GTK 4) draws without a GPU only with GTK's cairo renderer.
wants nautilus && file_manager_rows nautilus nautilus "$build_dir/filemanagers/nautilus/keyvane-nautilus.so" \
    "$(pkg-config --variable=extensiondir libnautilus-extension-4 2>/dev/null || true)" click \
    GSK_RENDERER=cairo LIBGL_ALWAYS_SOFTWARE=1

# The pop-up: press until the menu window maps, Escape, one second for the agent's clean-up.
if wants popup; then
    popup_line=$("$keytimer" popup C-F6 "$popups" 2 1200 "$work/samples-popup.txt") || {
        echo "pop-up presses were lost: $popup_line" >&2
        exit 1
    }
    echo "keyvane-popup-50-plugins $popup_line" | tee -a "$results"
fi

memory "$agent_pid" after-warm-up
# 3 ms apart: the agent takes a release and a press of the same key in the same millisecond of the
# server's clock for auto-repeat, which no hand can type but a loop without a pause would.
if wants soak; then
    "$keytimer" press C-F5 "$target" "$soak" 0 3 >"$work/soak.txt" || { echo "soak presses were lost: $(cat "$work/soak.txt")" >&2; exit 1; }
    echo "soak $(cat "$work/soak.txt")" | tee -a "$results"
    sleep 1
    memory "$agent_pid" "after-$soak-presses"
fi
stop "$agent_pid"

# The same run with a bezel picture chosen, as most users have it.
if wants bezel; then
    write_preferences Check
    start_agent bezel
    until_ready C-F5
    # Each bezel stays a second and takes the agent some 30 ms to put up after the command ran; presses
    # a third of a second apart, as a hand would, and fewer of them.
    presses=$((presses / 3)) gap_ms=300 measure keyvane-no-context-bezel C-F5
    stop "$agent_pid"
fi

# --- summary ------------------------------------------------------------------------------------------------
echo
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
    / median_us=/ {
        name = $1
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); value[name, kv[1]] = kv[2] }
        names[++n] = name
    }
    END {
        printf "%-28s %9s %9s %9s %11s %11s %9s %13s\n", "contender", "median ms", "p90 ms", "p99 ms",
            "xbindkeys/x", "sxhkd/x", "x/floor", "x-floor ms"
        floor = value["floor", "median_us"]
        for (i = 1; i <= n; ++i) {
            name = names[i]
            m = value[name, "median_us"]
            printf "%-28s %9.3f %9.3f %9.3f", name, m / 1000, value[name, "p90_us"] / 1000, value[name, "p99_us"] / 1000
            # The pop-up has no counterpart among the peers: its figure stands alone.
            if (name ~ /popup/)
                printf " %11s %11s %9s %13s\n", "-", "-", "-", "-"
            else
                printf " %11.1f %11.1f %9.1f %13.3f\n", value["xbindkeys", "median_us"] / m, value["sxhkd", "median_us"] / m,
                    m / floor, (m - floor) / 1000
        }
    }' "$results"
grep '^keyvane-no-context-paired' "$results" |
    awk '{ for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
           printf "paired with the floor: floor %.3f ms, no-context %.3f ms, over the floor %.3f ms (p10 %.3f, p90 %.3f)\n",
               v["a_median_us"] / 1000, v["b_median_us"] / 1000, v["difference_median_us"] / 1000,
               v["difference_p10_us"] / 1000, v["difference_p90_us"] / 1000 }'
grep '^memory' "$results"
