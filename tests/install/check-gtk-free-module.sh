#!/usr/bin/env bash
# check-gtk-free-module.sh MODULE ENTRY... - checks, as the dynamic loader sees it, an installed module
# built on the GTK-free platform layers for a file manager of another toolkit (Nautilus, GTK 4; PCManFM,
# GTK 2; Dolphin, Qt 5): nothing it loads may bring GTK 3 (libgtk-3, libgdk-3) or libmacplatform (which links GTK 3)
# into that process, every library it needs is found, and it exports exactly the entry points its file
# manager looks up (its own copy of the platform stays private to it).
# Prints a line per fault and exits non-zero when there is one.
set -uo pipefail
module=$1
shift
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
faults=0
fault() { echo "$*"; faults=$((faults + 1)); }

[ -f "$module" ] || { echo "no module at $module"; exit 1; }
libraries=$(env -u LD_LIBRARY_PATH ldd "$module" 2>&1)
grep -q "not found" <<<"$libraries" && fault "$module misses libraries: $(grep 'not found' <<<"$libraries")"
forbidden=$(grep -E 'libgtk-3|libgdk-3|libmacplatform' <<<"$libraries")
[ -n "$forbidden" ] && fault "$module loads GTK 3 or libmacplatform into its file manager: $forbidden"
exported=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exported" = "$expected" ] \
    || fault "$module exports more or less than its file manager's entry points ($expected): $(head -c 300 <<<"$exported")"
exit $((faults > 0))
