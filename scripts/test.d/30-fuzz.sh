#!/usr/bin/env bash
# The state-block fuzzer (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer): 60
# seconds of arbitrary bytes given to effSetChunk as bank and program blocks, each followed by a
# processed block. Starts from the corpus in tests/fuzz/corpus; new finds stay in the build tree.
# Any crash or sanitizer report fails the stage.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" 30-fuzz
seconds="${VD_FUZZ_SECONDS:-60}"
sanitizer_options
build fuzz vd_chunk_fuzz
work="build/fuzz/tests/fuzz"
mkdir -p "$work/found" "$work/artifacts"
"$work/vd_chunk_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/found" tests/fuzz/corpus
