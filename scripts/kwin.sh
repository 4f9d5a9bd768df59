#!/usr/bin/env bash
# Runs the tests of KDE Plasma sessions: hot keys, front process and selected text against a headless
# KWin on a session bus of its own, and the agent's story in a KWin session (label "kwin"). As root the
# tests start KWin and its bus as the user "nobody". The story starts an agent: it waits for
# /tmp/keyvane-agent.lock, which every run of agent tests on a shared machine holds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
status=0
ctest --test-dir build -R '^(KWinSession|DisplaySession)' --output-on-failure || status=$?
flock /tmp/keyvane-agent.lock ctest --test-dir build -L kwin --output-on-failure -V >build/kwin.log 2>&1 ||
    status=$?
grep -E "Skipped|\*\*\*Failed|tests passed|Passed|Failed" build/kwin.log || true
echo "full output of the stories: build/kwin.log"
exit "$status"
