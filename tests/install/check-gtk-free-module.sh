#!/usr/bin/env bash
# check-gtk-free-module.sh MODULE ENTRY... - checks, as the dynamic loader sees it, an installed module
# built on the GTK-free platform layers for a file manager of another toolkit (Nautilus, GTK 4; PCManFM,
# GTK 2; Dolphin, Qt 5): what check-module-exports.sh checks of every module (its libraries found, exactly
# its file manager's entry points exported: its own copy of the platform stays private to it), and that
# nothing it loads brings GTK 3 (libgtk-3, libgdk-3) or libmacplatform (which links GTK 3) into that process.
# Prints a line per fault and exits non-zero when there is one.
set -uo pipefail
module=$1
bash "$(dirname "$0")/check-module-exports.sh" "$@"
faults=$?
[ -f "$module" ] || exit 1
forbidden=$(env -u LD_LIBRARY_PATH ldd "$module" 2>&1 | grep -E 'libgtk-3|libgdk-3|libmacplatform')
if [ -n "$forbidden" ]; then
    echo "$module loads GTK 3 or libmacplatform into its file manager: $forbidden"
    faults=1
fi
exit $((faults > 0))
