#!/usr/bin/env bash
# The LV2 bundle: its build check (Turtle parses and passes sord_validate, binaries present),
# the install rule, lv2info, the lilv host tests against the VST float path, and the editor's
# binary in a virtual X server (Xvfb), where every editor test must run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

cmake --preset default >/dev/null
cmake --build --preset default -j "$VD_JOBS" --target varno_durnel_lv2_bundle lv2_host_tests \
  lv2_ui_tests varno_durnel_vst

screen=""
for n in $(seq 81 90); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then screen=$n; break; fi
done
[ -n "$screen" ] || { echo "45-lv2: no free X display number" >&2; exit 1; }
Xvfb ":$screen" -screen 0 1024x768x24 -nolisten tcp >/tmp/vd-xvfb-$screen.log 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$screen"
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$screen" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$screen" ] || { echo "45-lv2: Xvfb did not start" >&2; exit 1; }

log="build/lv2-tests.log"
ctest --preset default -R '^(Lv2|RatesAndBlocks/Lv2)' --no-tests=error 2>&1 | tee "$log"
if grep -q "Skipped" "$log"; then
  echo "45-lv2: LV2 tests skipped" >&2
  exit 1
fi
