#!/usr/bin/env bash
# Runs the tests of sway sessions: the platform's sway IPC client, hot keys and front process against a
# headless sway, and the agent's story in a sway session (label "wayland"). sway refuses to run as root;
# as root the tests start it as the user "nobody". Pictures go to build/Testing/wayland.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
status=0
ctest --test-dir build -R '^(Sway|DisplaySession)' --output-on-failure || status=$?
ctest --test-dir build -L wayland --output-on-failure -V >build/wayland.log 2>&1 || status=$?
grep -E "Skipped|\*\*\*Failed|tests passed|Passed|Failed" build/wayland.log || true
echo "full output of the stories: build/wayland.log"
exit "$status"
