#!/usr/bin/env bash
# The one driver: ./build.sh main   sets up, builds and runs the main job on the bundled sample;
#                 ./build.sh test   sets up, builds with the sanitizers and runs every test;
#                 ./build.sh bench  builds and runs the benchmarks;  ./build.sh fuzz  runs each fuzzer briefly;
#                 ./build.sh lint   checks that no file operation's status is dropped (clang-tidy).
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
verb=${1:-help}

configure() { # dir, extra cmake args
    local dir=$1
    shift
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}

case "$verb" in
main)
    tools/setup.sh main
    configure build/release -DCMAKE_BUILD_TYPE=Release -DMORVANTA_TESTS=OFF
    cmake --build build/release -j "$jobs" --target morvanta
    exec tools/run_sample.sh build/release/app/morvanta
    ;;
test)
    tools/setup.sh test
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DMORVANTA_SANITIZE=ON
    cmake --build build/test -j "$jobs"
    # Every product function the program never links is a feature nobody reaches or dead code.
    tools/check_unlinked.py build/test
    # The AVX2 sources through clang, so that the fuzz build, which CI does not run, still compiles.
    tools/check_avx2_abi.sh
    export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
    # One CTest test per test binary: each runs its cases in one process, shuffled with a fixed
    # seed, the binaries side by side; each fuzz target replays its seed corpus. The runner's summary
    # closes the output.
    cd build/test
    # A binary that ran out of its time is started once more (see MORVANTA_SANE_TESTS); any other
    # failure fails the run.
    ctest -j "$jobs" --output-on-failure --repeat after-timeout:2
    ;;
bench)
    tools/setup.sh test
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DMORVANTA_TESTS=OFF -DMORVANTA_BENCH=ON
    cmake --build build/bench -j "$jobs"
    exec tools/run_bench.sh build/bench
    ;;
fuzz)
    tools/setup.sh test
    configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANTA_TESTS=OFF -DMORVANTA_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    cmake --build build/fuzz -j "$jobs" --target morvanta_fuzzers
    exec tools/run_fuzz.sh build/fuzz "${2:-10}"
    ;;
lint)
    # A few CPU-minutes: too long for every test run, so a job of its own.
    tools/setup.sh test
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DMORVANTA_SANITIZE=ON
    exec tools/check_file_results.sh build/test
    ;;
*)
    echo "usage: ./build.sh main|test|bench|fuzz|lint" >&2
    exit 2
    ;;
esac
