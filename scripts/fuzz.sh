#!/usr/bin/env bash
# Builds the libFuzzer targets of the binary channel's decoders with clang in build-fuzz/ and runs each for
# a bounded time, starting from its seed corpus in tests/binary/fuzz/corpus/. Fails when a fuzzer finds a
# crash, a leak, undefined behaviour or a slow input; the failing input is left in build-fuzz/.
# Usage: scripts/fuzz.sh [seconds per target, default $FUZZ_SECONDS or 30]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-${FUZZ_SECONDS:-30}}
targets=(FuzzBinMessage FuzzDataPacket)

CC=clang CXX=clang++ cmake -S tests/binary/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]}"

export ASAN_OPTIONS=${FUZZ_ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
    work=$root/build-fuzz/corpus/$target
    mkdir -p "$work"
    echo "fuzz: $target for ${seconds}s"
    log=$root/build-fuzz/$target.log
    if ! "$root/build-fuzz/$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$root/build-fuzz/$target-" -print_final_stats=1 \
        "$work" "$root/tests/binary/fuzz/corpus/$target" >"$log" 2>&1; then
        tail -n 80 "$log"
        echo "fuzz: $target FAILED (log: $log)" >&2
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
done
