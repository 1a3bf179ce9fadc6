#!/bin/sh
# The layer checker on a tree with one back edge, one include through the source root, an
# adapter including another adapter and the core including the editor layer: it must fail and
# name all four, and print the edges it found.
# Usage: check-fixture.sh PYTHON CHECKER FIXTURE_ROOT
set -u
out="$("$1" "$2" --root "$3")" && { echo "$out"; echo "the checker passed a broken tree"; exit 1; }
echo "$out"
expect() {
  echo "$out" | grep -qF -- "$1" || { echo "missing: $1"; exit 1; }
}
expect 'editor/Panel.h: back edge editor -> plugin'
expect 'framework/core/Base.h: includes "dsp/Stage.h" through the source root'
expect 'framework/lv2/Plugin.h: sideways edge framework/lv2 -> framework/vst2'
expect 'framework/core/Plug.h: back edge framework/core -> gui'
expect '  framework/lv2 (2) -> framework/vst2 (2)'
expect '  gui (2) -> framework/core (1)'
expect '4 fault(s)'
