#!/usr/bin/env bash
# Runs every test binary of a build in one process, shuffled with a fixed seed, side by side.
# usage: tools/run_shuffled.sh BUILD_DIR [JOBS]   (a failing binary's output is printed, and the exit is 1)
set -euo pipefail
build=$1
jobs=${2:-2}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
find "$build/tests" -type f -executable -name 'test_*' | sort >"$logs/list"
# Each binary writes its own log; the list of failures is gathered after all have run.
xargs -P "$jobs" -I{} sh -c 'log="$1/$(basename "$2").log"; "$2" --gtest_shuffle --gtest_repeat=2 --gtest_random_seed=4242 --gtest_brief=1 >"$log" 2>&1 || echo "$2" >>"$1/failed"' _ "$logs" {} <"$logs/list"
count=$(wc -l <"$logs/list")
if [ -s "$logs/failed" ]; then
    while read -r binary; do
        echo "shuffled: $binary failed:" >&2
        tail -n 40 "$logs/$(basename "$binary").log" >&2
    done <"$logs/failed"
    exit 1
fi
echo "shuffled: $count test binaries passed in one process each, shuffled (seed 4242, twice)"
