#!/usr/bin/env bash
# The layout of every C++ source: .clang-format, applied by scripts/format.sh. A file laid out
# otherwise fails the run; `scripts/format.sh` lays it out.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/format.sh --check
