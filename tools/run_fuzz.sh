#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a few seconds on a copy of its seed corpus.
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-10}
top=$(cd "$(dirname "$0")/.." && pwd)
status=0
while IFS= read -r exe; do
    name=$(basename "$exe")
    corpus=$(mktemp -d)
    seeds="$top/fuzz/${name#fuzz_}/corpus"
    [ -d "$seeds" ] && cp -r "$seeds/." "$corpus/"
    echo "== $name (${seconds}s)"
    "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" >/dev/null 2>"$corpus.log" || {
        tail -40 "$corpus.log"
        status=1
    }
    rm -rf "$corpus" "$corpus.log"
done < <(find "$build/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort)
exit $status
