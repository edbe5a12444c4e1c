#!/usr/bin/env bash
# Compiles every source with AVX2 code through clang. GCC accepts a 256-bit vector passed by value
# to an always-inlined helper built without AVX; clang rejects it ("AVX vector argument ... changes
# the ABI") and so breaks only the clang fuzz build, which CI does not run. A few seconds here keep
# that build compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=(app core filters pdf platform raster_edit raster_formats recognition scanning services shell vector_edit
    vector_formats vectorize view)
# The sources with AVX2 code of their own or from a header they include.
avx2=$(grep -rlE 'target\("avx2"\)' --include='*.cpp' --include='*.h' "${dirs[@]}")
headers=$(grep -E '\.h$' <<<"$avx2" | sed 's/[.]/[.]/g' | paste -sd'|' || true)
sources=$({
    grep -E '\.cpp$' <<<"$avx2" || true
    [ -z "$headers" ] || grep -rlE "#include \"($headers)\"" --include='*.cpp' "${dirs[@]}" || true
} | sort -u)
status=0
for src in $sources; do
    clang++ -std=c++20 -I. -O0 -S -o /dev/null -Werror=psabi "$src" || {
        echo "check_avx2_abi: $src does not compile with clang" >&2
        status=1
    }
done
exit $status
