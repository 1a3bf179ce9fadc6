#!/usr/bin/env bash
# The editor in a real X server: starts a virtual one (Xvfb), then runs the X11 editor tests of
# the normal build and of the sanitizer build (LeakSanitizer watches the open/close cycles), and
# under ThreadSanitizer the X11 tests with the panel tests that edit from one thread while the
# host automates and processes on another; the VST 3 view on the test host's run loop and the
# CLAP editor on the CLAP test host's main loop in all three.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

mkdir -p build
. scripts/xvfb.sh
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
start_xvfb build/x11-xvfb.log || { echo "40-editor-x11: no X server" >&2; exit 1; }

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
for preset in default asan tsan; do
  cmake --preset "$preset" >/dev/null
  if [ "$preset" = tsan ]; then
    cmake --build --preset "$preset" -j "$VD_JOBS" --target editor_x11_tests editor_tests \
      vst3_x11_tests clap_x11_tests
    select=(-R '^(XHost|PluginPanel|Vst3View|ClapGui)\.')
  else
    cmake --build --preset "$preset" -j "$VD_JOBS" --target editor_x11_tests vst3_x11_tests \
      clap_x11_tests
    select=(-L x11)
  fi
  log="build/x11-tests-$preset.log"
  if xvfb_gone; then exit 1; fi
  if ! ctest --preset "$preset" "${select[@]}" --no-tests=error 2>&1 | tee "$log"; then
    xvfb_gone || echo "40-editor-x11: tests failed under $preset; Xvfb on $DISPLAY still runs" >&2
    exit 1
  fi
  # A skipped test would pass silently: with a display, every X11 test must run.
  if grep -q "Skipped" "$log"; then
    echo "40-editor-x11: X11 tests skipped under $preset" >&2
    exit 1
  fi
done
