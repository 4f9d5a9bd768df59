#!/usr/bin/env bash
# check-module-exports.sh MODULE ENTRY... - checks, as the dynamic loader sees it, an installed
# file-manager module (Nemo's directly, the others through check-gtk-free-module.sh): every library it
# needs is found, and it exports exactly the entry points its file manager looks up.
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
exported=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exported" = "$expected" ] \
    || fault "$module exports more or less than its file manager's entry points ($expected): $(head -c 300 <<<"$exported")"
exit $((faults > 0))
