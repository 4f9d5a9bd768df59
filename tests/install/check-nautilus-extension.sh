#!/usr/bin/env bash
# check-nautilus-extension.sh MODULE - checks an installed Nautilus extension as the dynamic loader sees
# it: Nautilus is a GTK 4 program, so nothing the module loads may bring GTK 3 (libgtk-3, libgdk-3) or
# libmacplatform (which links GTK 3) into its process, every library it needs is found, and it exports
# only Nautilus's three entry points (its own copy of the platform stays private to it).
# Prints a line per fault and exits non-zero when there is one.
set -uo pipefail
module=$1
faults=0
fault() { echo "$*"; faults=$((faults + 1)); }

[ -f "$module" ] || { echo "no Nautilus extension at $module"; exit 1; }
libraries=$(env -u LD_LIBRARY_PATH ldd "$module" 2>&1)
grep -q "not found" <<<"$libraries" && fault "$module misses libraries: $(grep 'not found' <<<"$libraries")"
forbidden=$(grep -E 'libgtk-3|libgdk-3|libmacplatform' <<<"$libraries")
[ -n "$forbidden" ] && fault "$module loads GTK 3 or libmacplatform into Nautilus: $forbidden"
exported=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exported" = "nautilus_module_initialize nautilus_module_list_types nautilus_module_shutdown " ] \
    || fault "$module exports more or less than Nautilus's entry points: $(head -c 300 <<<"$exported")"
exit $((faults > 0))
