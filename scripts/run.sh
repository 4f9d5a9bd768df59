#!/usr/bin/env bash
# Builds Keyvane if needed and starts it on the current display (a virtual one where none exists).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ ! -x build/Keyvane.app/Contents/MacOS/Keyvane ]; then
    echo "The configuration application and the agent are not built yet in this version;" >&2
    echo "the libraries, the plug-in SDK and the example plug-ins are in build/." >&2
    exit 0
fi
exec build/Keyvane.app/Contents/MacOS/Keyvane
