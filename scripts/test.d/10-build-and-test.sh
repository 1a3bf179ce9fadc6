#!/usr/bin/env bash
# The normal build and the whole test suite.
set -euo pipefail
cmake --preset default
cmake --build --preset default -j "$VD_JOBS"
ctest --preset default -j "$VD_JOBS"
