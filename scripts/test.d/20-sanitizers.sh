#!/usr/bin/env bash
# The test suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" 20-sanitizers
sanitizer_options
build asan
ctest --preset asan -j "$jobs"
