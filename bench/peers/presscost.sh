#!/usr/bin/env bash
# presscost.sh - what one hot-key press costs the agent, counted rather than timed: minor page faults
# (/proc/<pid>/stat before and after the presses), system calls by name (strace -c) and the agent's CPU
# time and context switches (perf stat's software counters). The same private Xvfb display, openbox, throw-away home and
# benchmark plug-in as compare.sh, with a plain X client in front (the no-context press).
#
#   bench/peers/presscost.sh [BUILD_DIR]        (default: build)
#
# Environment: FRONT (plain: a plain X client, no context; mousepad: Mousepad's PRIMARY, Control-F7;
# thunar: Thunar with Keyvane's extension and two files selected), KEYTIMER_HOLD (set: the key is held
# until the file is written), PRESSES (counted presses, 200), GAP_MS (pause before each, 20), KEY
# (C-F5, or C-F7 for mousepad), DETAIL (set:
# also every call of three presses; stack: with the stack of each call), RECORD (set: also perf record's profile by symbol; front: the front application's).
# Prints "faults_per_press=…", then strace's table and perf's count. Not a test: ctest never runs it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
presses=${PRESSES:-200}
gap_ms=${GAP_MS:-20}
key=${KEY:-C-F5}

bundles=$build_dir/bundles
agent=$build_dir/Keyvane.app/Contents/MacOS/KeyvaneAgent32.app/Contents/MacOS/KeyvaneAgent
keytimer=$build_dir/bench/peers/keytimer
for file in "$agent" "$keytimer" "$bundles/bench-plugins/TouchFile.plugin"; do
    [[ -e $file ]] || { echo "missing: $file (build KeyvaneAgent keytimer bench_TouchFile)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/keyvane-presscost.XXXXXX)
pids=()
cleanup() {
    [[ -n ${extension_copy:-} ]] && rm -f "$extension_copy"
    # The program run by dbus-run-session ends first, so that the session ends by itself and takes its
    # bus and the services the bus started (gvfs's mount in the run folder among them).
    if [[ -n ${session_pid:-} ]]; then
        [[ -n ${front_pid:-} ]] && kill "$front_pid" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$session_pid" 2>/dev/null || break; sleep 0.05; done
    fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/private-desktop.sh"
start_private_desktop 90

front=${FRONT:-plain}
extension_copy=
case $front in
plain)
    "$keytimer" window PlainClient >"$work/window.out" &
    pids+=($!)
    for _ in $(seq 200); do grep -q active "$work/window.out" 2>/dev/null && break; sleep 0.05; done
    ;;
mousepad)
    # Its whole text selected with its own Control-A; the text-preferring key reads PRIMARY.
    key=${KEY:-C-F7}
    printf 'selected in Mousepad' >"$work/notes.txt"
    XDG_DATA_DIRS=$system_data_dirs GSETTINGS_BACKEND=memory dbus-run-session -- mousepad "$work/notes.txt" \
        >"$work/front.out" 2>&1 &
    session_pid=$!
    pids+=($session_pid)
    for _ in $(seq 400); do xdotool getactivewindow getwindowname 2>/dev/null | grep -q notes && break; sleep 0.05; done
    xdotool key --clearmodifiers ctrl+a
    front_pid=$(pgrep -P "$session_pid" -x mousepad)
    ;;
thunar)
    # Keyvane's extension copied into Thunar's own folder for the run (root); both files selected.
    extension_copy=$(pkg-config --variable=extensionsdir thunarx-3)/keyvane-presscost.so
    cp "$build_dir/filemanagers/thunarx-3/keyvane-thunar.so" "$extension_copy"
    mkdir -p "$work/folder"
    touch "$work/folder/one.txt" "$work/folder/two.txt"
    XDG_DATA_DIRS=$system_data_dirs dbus-run-session -- thunar "$work/folder" >"$work/front.out" 2>&1 &
    session_pid=$!
    pids+=($session_pid)
    for _ in $(seq 400); do xdotool getactivewindow getwindowname 2>/dev/null | grep -q folder && break; sleep 0.05; done
    sleep 1
    xdotool key --clearmodifiers ctrl+a
    front_pid=$(pgrep -P "$session_pid" -x thunar)
    ;;
esac

install_touch_command

"$agent" >"$work/agent.out" 2>&1 &
agent_pid=$!
pids+=($agent_pid)
for _ in $(seq 40); do "$keytimer" press "$key" "$target" 1 0 0 >/dev/null 2>&1 && break; sleep 0.25; done
# Warm: the plug-in loaded, the caches filled.
"$keytimer" press "$key" "$target" 50 0 "$gap_ms" >/dev/null

minflt() { awk '{print $10}' "/proc/$1/stat"; }
before=$(minflt "$agent_pid")
line=$("$keytimer" press "$key" "$target" "$presses" 0 "$gap_ms")
after=$(minflt "$agent_pid")
echo "presses: $line"
awk -v b="$before" -v a="$after" -v n="$presses" 'BEGIN { printf "faults_per_press=%.2f (%d over %d presses)\n", (a - b) / n, a - b, n }'

if command -v strace >/dev/null; then
    strace -c -f -p "$agent_pid" -o "$work/strace.txt" &
    strace_pid=$!
    # The front application's own calls, counted apart (Mousepad, Thunar).
    if [[ -n ${front_pid:-} ]]; then
        strace -c -f -p "$front_pid" -o "$work/strace-front.txt" &
        front_strace_pid=$!
    fi
    sleep 0.5
    "$keytimer" press "$key" "$target" "$presses" 0 "$gap_ms" >/dev/null
    kill -INT "$strace_pid" ${front_strace_pid:-}
    wait "$strace_pid" ${front_strace_pid:-} 2>/dev/null || true
    echo "system calls of the agent over $presses presses:"
    cat "$work/strace.txt"
    if [[ -n ${front_pid:-} ]]; then
        echo "system calls of $front over $presses presses:"
        cat "$work/strace-front.txt"
    fi
fi

# With DETAIL set: every call of three presses in order, with times, to show which belong together; the
# front application's calls (Mousepad, Thunar) interleaved with the agent's.
if [[ -n ${DETAIL:-} ]]; then
    traced=(-p "$agent_pid")
    [[ -n ${front_pid:-} ]] && traced+=(-p "$front_pid")
    # DETAIL=stack: with each call, the stack that made it.
    stack=()
    [[ $DETAIL == stack ]] && stack=(-k)
    strace -f -tt -T "${stack[@]}" "${traced[@]}" -o "$work/detail.txt" &
    strace_pid=$!
    sleep 0.5
    "$keytimer" press "$key" "$target" 3 0 200 >/dev/null
    kill -INT "$strace_pid"
    wait "$strace_pid" 2>/dev/null || true
    cat "$work/detail.txt"
fi

# CPU time and wake-ups (software counters: this virtual machine has no instruction counter).
if command -v perf >/dev/null; then
    perf stat -e task-clock,context-switches,cpu-migrations,page-faults -p "$agent_pid" -o "$work/perf.txt" &
    perf_pid=$!
    # The front application's counts too, over the same presses (Mousepad, Thunar).
    front_perf_pid=
    if [[ -n ${front_pid:-} ]]; then
        perf stat -e task-clock,context-switches,page-faults -p "$front_pid" -o "$work/perf-front.txt" &
        front_perf_pid=$!
    fi
    sleep 0.5
    "$keytimer" press "$key" "$target" "$presses" 0 "$gap_ms" >/dev/null
    kill -INT "$perf_pid" $front_perf_pid
    wait "$perf_pid" $front_perf_pid 2>/dev/null || true
    echo "perf over $presses presses (and the agent's idle time between them):"
    grep -E 'task-clock|context-switches|migrations|page-faults|elapsed' "$work/perf.txt"
    if [[ -n $front_perf_pid ]]; then
        echo "perf of $front over the same presses:"
        grep -E 'task-clock|context-switches|page-faults|elapsed' "$work/perf-front.txt"
    fi
fi

# With RECORD set: where the agent's CPU time goes over the presses (perf record, by symbol); with
# RECORD=front, the front application's.
if [[ -n ${RECORD:-} ]] && command -v perf >/dev/null; then
    recorded=$agent_pid
    [[ $RECORD == front && -n ${front_pid:-} ]] && recorded=$front_pid
    perf record -F 20000 -g -p "$recorded" -o "$work/perf.data" 2>/dev/null &
    perf_pid=$!
    sleep 0.5
    "$keytimer" press "$key" "$target" "$presses" 0 "$gap_ms" >/dev/null
    kill -INT "$perf_pid"
    wait "$perf_pid" 2>/dev/null || true
    perf report -i "$work/perf.data" --no-children --sort dso,symbol --stdio 2>/dev/null | grep -E '^ +[0-9]' | head -60
fi
