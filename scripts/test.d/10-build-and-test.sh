#!/usr/bin/env bash
# The normal build and the whole test suite.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" 10-build-and-test
build default
ctest --preset default -j "$jobs"
