#!/usr/bin/env bash
# Formats the C++ sources with .clang-format (Debian's clang-format), or with --check only
# reports the files whose layout differs and fails. Generated sources keep their generators'
# layout and are left out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.inc' | grep -v -x -F \
  -e dsp/SaturationCurveData.cpp -e dsp/ToneCircuitPolynomials.cpp \
  -e tests/plugin/GoldenRenderTable.inc)
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files laid out as .clang-format says"
else
  clang-format -i "${files[@]}"
fi
