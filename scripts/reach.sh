#!/usr/bin/env bash
# Runs every reach story (real desktop applications in front of the agent's hot keys), installing the
# applications first, LibreOffice Writer included. Pass row names to run only those, for example
#   bash scripts/reach.sh mousepad xterm
# Each row prints "reach row NAME: CONTEXT in N ms"; pictures of each step go to build/reach-pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-reach-deps.sh --all
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYVANE_REACH_TESTS=ON
cmake --build build -j"$(nproc)"
rows=$(IFS=,; echo "$*")
status=0
KEYVANE_REACH_ROWS="$rows" KEYVANE_REACH_PICTURES="$PWD/build/reach-pictures" \
    ctest --test-dir build -L reach --output-on-failure -V >build/reach.log 2>&1 || status=$?
grep -E "reach row|Skipped|\*\*\*Failed|tests passed" build/reach.log || true
echo "full output: build/reach.log"
exit "$status"
