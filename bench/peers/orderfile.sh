#!/usr/bin/env bash
# orderfile.sh - writes cmake/press-path.order: the functions of the agent and of the platform library that a
# hot-key press runs, hottest first, for the linker to lay out together (cmake/PressPathOrder.cmake).
# The agent runs under callgrind on a private Xvfb display with openbox (as compare.sh sets it up); after
# a warm-up the counts start from zero, then come presses of the files-preferring key with a plain X
# client in front (no context), counted apart, then of the text-preferring key with an X client owning
# PRIMARY in front.
#
#   bench/peers/orderfile.sh [BUILD_DIR] [OUTPUT]    (defaults: build, cmake/press-path.order)
#
# Needs valgrind. Not a test: ctest never runs it. Run it again when the press path changes much; a
# stale list costs only speed (functions it does not name are laid out after it as before).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
output=${2:-$source_dir/cmake/press-path.order}
presses=${PRESSES:-40}

bundles=$build_dir/bundles
agent=$build_dir/Keyvane.app/Contents/MacOS/KeyvaneAgent32.app/Contents/MacOS/KeyvaneAgent
keytimer=$build_dir/bench/peers/keytimer
for file in "$agent" "$keytimer" "$bundles/bench-plugins/TouchFile.plugin"; do
    [[ -e $file ]] || { echo "missing: $file (build KeyvaneAgent keytimer bench_TouchFile)" >&2; exit 1; }
done
command -v callgrind_control >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/keyvane-orderfile.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$here/private-desktop.sh"
start_private_desktop 80

"$keytimer" window PlainClient >"$work/window.out" &
plain_pid=$!
pids+=($plain_pid)
for _ in $(seq 200); do grep -q active "$work/window.out" 2>/dev/null && break; sleep 0.05; done

install_touch_command

profile=$work/callgrind.out
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$profile" "$agent" >"$work/agent.out" 2>&1 &
agent_pid=$!
pids+=($agent_pid)
for _ in $(seq 120); do "$keytimer" press C-F5 "$target" 1 0 0 >/dev/null 2>&1 && break; sleep 0.5; done
"$keytimer" press C-F5 "$target" 10 0 50 >/dev/null
callgrind_control -z "$agent_pid" >/dev/null
"$keytimer" press C-F5 "$target" "$presses" 0 50 >/dev/null
# The no-context press's counts first, on their own: its functions come first in the list.
callgrind_control -d "$agent_pid" >/dev/null
for _ in $(seq 100); do compgen -G "$profile.*" >/dev/null && break; sleep 0.1; done
kill "$plain_pid"
"$keytimer" window SelectionClient "selected text" >"$work/selection.out" &
pids+=($!)
for _ in $(seq 200); do grep -q active "$work/selection.out" 2>/dev/null && break; sleep 0.05; done
"$keytimer" press C-F7 "$target" "$presses" 0 50 >/dev/null
callgrind_control -d "$agent_pid" >/dev/null
for _ in $(seq 100); do [[ -e $profile.2 ]] && break; sleep 0.1; done
sleep 1

# Self cost by function, for the two objects the linker lays out; cold split parts stay where they are.
# The no-context press's functions first, hottest first; then those only the text press ran.
python3 - "$output" "$profile".1 "$profile".2 <<'PY'
import re, sys
output, profiles = sys.argv[1], sys.argv[2:]
ordered = []
for path in profiles:
    objects, functions, cost = {}, {}, {}
    current_object = current_function = None
    skip_next = False
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        match = re.match(r"(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line)
        if match:
            called, kind, number, name = match.groups()
            table = objects if kind == "ob" else functions
            if name:
                table[number] = name
            if not called:
                if kind == "ob":
                    current_object = objects.get(number)
                else:
                    current_function = functions.get(number)
            continue
        if line.startswith("calls="):
            skip_next = True
            continue
        if not line or not (line[0].isdigit() or line[0] in "+-*"):
            continue
        if skip_next:
            skip_next = False
            continue
        fields = line.split()
        if len(fields) < 2 or not current_object or not current_function:
            continue
        if not (current_object.endswith("/KeyvaneAgent") or "/libmacplatform.so" in current_object):
            continue
        name = current_function.split("'")[0]
        if name.endswith(".cold") or ".cold." in name:
            continue
        cost[name] = cost.get(name, 0) + int(fields[1])
    ordered += [name for name, value in sorted(cost.items(), key=lambda item: -item[1])
                if value > 0 and name not in ordered]
with open(output, "w") as out:
    out.write("# The functions a hot-key press runs, hottest first: written by bench/peers/orderfile.sh.\n")
    out.write("\n".join(ordered) + "\n")
print(f"{len(ordered)} functions written to {output}")
PY
