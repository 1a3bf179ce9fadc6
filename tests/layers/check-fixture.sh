#!/bin/sh
# The layer checker on a tree with one back edge and one include through the source root:
# it must fail and name both.
# Usage: check-fixture.sh PYTHON CHECKER FIXTURE_ROOT
set -u
out="$("$1" "$2" --root "$3")" && { echo "$out"; echo "the checker passed a broken tree"; exit 1; }
echo "$out"
echo "$out" | grep -q 'editor/Panel.h: back edge editor -> plugin' || exit 1
echo "$out" | grep -q 'framework/Base.h: includes "dsp/Stage.h" through the source root' || exit 1
