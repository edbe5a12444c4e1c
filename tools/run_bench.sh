#!/usr/bin/env bash
# Runs every benchmark executable of a benchmark build (bench_* under its bench/ folder).
set -euo pipefail
build=${1:-build/bench}
status=0
while IFS= read -r exe; do
    echo "== $(basename "$exe")"
    "$exe" || status=1
done < <(find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort)
exit $status
