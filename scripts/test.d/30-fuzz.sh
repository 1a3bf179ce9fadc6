#!/usr/bin/env bash
# The state-block fuzzer (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer): 60
# seconds of arbitrary bytes given to effSetChunk as bank and program blocks, each followed by a
# processed block. Starts from the corpus in tests/fuzz/corpus; new finds stay in the build tree.
# Any crash or sanitizer report fails the stage.
set -euo pipefail
seconds="${VD_FUZZ_SECONDS:-60}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cmake --preset fuzz
cmake --build --preset fuzz -j "$VD_JOBS" --target vd_chunk_fuzz
work="build/fuzz/tests/fuzz"
mkdir -p "$work/found" "$work/artifacts"
"$work/vd_chunk_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/found" tests/fuzz/corpus
