#!/usr/bin/env bash
# Runs the fuzzers built in build-fuzz, one after the other, each for the given seconds from its seed
# corpus: scripts/fuzz.sh [seconds] [target...] (targets: property_list descriptor message_port).
# New inputs go to build-fuzz/corpus/<target>, a problem's input to build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(property_list descriptor message_port)

status=0
for target in "${targets[@]}"; do
    work=build-fuzz/corpus/$target
    findings=build-fuzz/findings/$target
    log=build-fuzz/fuzz-$target.log
    mkdir -p "$work" "$findings"
    started=$SECONDS
    if UBSAN_OPTIONS=print_stacktrace=1 build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" \
        -dict=tests/fuzz/"$target".dict -artifact_prefix="$findings"/ -print_final_stats=1 \
        "$work" tests/fuzz/corpus/"$target" >"$log" 2>&1; then
        # The last status line: inputs run, coverage (cov: edges, ft: features), corpus size.
        echo "fuzz_$target: $((SECONDS - started)) s, $(grep -E '^#[0-9]+' "$log" | tail -1)"
    else
        echo "fuzz_$target found a problem (input in $findings/):"
        tail -n 60 "$log"
        status=1
    fi
done
exit $status
