#!/usr/bin/env bash
# Installs what is needed, builds the normal and the sanitizer configuration and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-reach-deps.sh
jobs=$(nproc)

# One format: the committed .clang-format, checked before anything is built.
bash scripts/check-format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The Debian package of that build: made, checked (file list, dependencies, every ELF file, lintian
# without errors), installed and removed in a scratch root.
bash tests/install/check-debian-package.sh build build/debian-package-check

# The reach stories (real applications, label "reach") run once, in the normal build: under the
# sanitizers they would test the applications' start-up time, not our code.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKEYVANE_SANITIZE=ON -DKEYVANE_BENCHMARKS=OFF \
    -DKEYVANE_REACH_TESTS=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Fuzzing, on its own build with clang: the property-list reader, the descriptor decoding and the
# message-port framing, each briefly from its seed corpus (the long runs are in docs/reliability.md).
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
    -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
    -DKEYVANE_FUZZ=ON -DKEYVANE_TESTS=OFF -DKEYVANE_BENCHMARKS=OFF
cmake --build build-fuzz -j"$jobs" --target fuzz_property_list fuzz_descriptor fuzz_message_port
bash scripts/fuzz.sh 30
