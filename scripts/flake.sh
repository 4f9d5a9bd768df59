#!/usr/bin/env bash
# flake.sh N [configuration...] - runs every test of the built configurations (build/, and build-asan/
# when it is built; or just the ones named, e.g. `flake.sh 10 build`) N times in a row, with no retries, and lists every failure at the end: the run, the configuration and
# the test. Exits non-zero when any test failed once. Build first (scripts/test.sh builds both); each
# run's output is kept in <configuration>/Testing/flake/run-<n>.log.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 N [configuration...]   (N: the number of runs of the whole suite)" >&2
    exit 2
fi
jobs=$(nproc)

shift
wanted=("$@")
[ "${#wanted[@]}" -eq 0 ] && wanted=(build build-asan)
configurations=()
for dir in "${wanted[@]}"; do
    if [ -f "$dir/CTestTestfile.cmake" ]; then
        configurations+=("$dir")
    elif [ "$#" -gt 0 ]; then
        echo "flake.sh: $dir is not built; run scripts/test.sh first" >&2
        exit 2
    fi
done
if [ "${#configurations[@]}" -eq 0 ]; then
    echo "flake.sh: build/ is not built; run scripts/test.sh first" >&2
    exit 2
fi

failures=()
for ((run = 1; run <= runs; run++)); do
    for dir in "${configurations[@]}"; do
        logs="$dir/Testing/flake"
        failed_list="$dir/Testing/Temporary/LastTestsFailed.log"
        mkdir -p "$logs"
        rm -f "$failed_list"
        echo "flake.sh: run $run of $runs in $dir"
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --test-dir "$dir" --output-on-failure -j"$jobs" > "$logs/run-$run.log" 2>&1
        status=$?
        if [ -f "$failed_list" ]; then
            # Lines "<number>:<test name>".
            while IFS= read -r line; do
                failures+=("run $run, $dir: ${line#*:}")
            done < "$failed_list"
        elif [ "$status" -ne 0 ]; then
            failures+=("run $run, $dir: ctest ended with status $status (see $logs/run-$run.log)")
        fi
    done
done

echo
if [ "${#failures[@]}" -eq 0 ]; then
    echo "flake.sh: $runs run(s) of ${configurations[*]}: no failure"
    exit 0
fi
echo "flake.sh: ${#failures[@]} failure(s) in $runs run(s) of ${configurations[*]}:"
printf '  %s\n' "${failures[@]}"
exit 1
