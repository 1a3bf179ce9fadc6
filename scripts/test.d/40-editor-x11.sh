#!/usr/bin/env bash
# The editor in a real X server: starts a virtual one (Xvfb), then runs the X11 editor tests of
# the normal build and of the sanitizer build (LeakSanitizer watches the open/close cycles), and
# under ThreadSanitizer the X11 tests with the panel tests that edit from one thread while the
# host automates and processes on another; the VST 3 view on the test host's run loop in all three.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

screen=""
for n in $(seq 91 99); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then screen=$n; break; fi
done
[ -n "$screen" ] || { echo "40-editor-x11: no free X display number" >&2; exit 1; }
Xvfb ":$screen" -screen 0 1024x768x24 -nolisten tcp >/tmp/vd-xvfb-$screen.log 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$screen"
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$screen" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$screen" ] || { echo "40-editor-x11: Xvfb did not start" >&2; exit 1; }

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
for preset in default asan tsan; do
  cmake --preset "$preset" >/dev/null
  if [ "$preset" = tsan ]; then
    cmake --build --preset "$preset" -j "$VD_JOBS" --target editor_x11_tests editor_tests \
      vst3_x11_tests
    select=(-R '^(XHost|PluginPanel|Vst3View)\.')
  else
    cmake --build --preset "$preset" -j "$VD_JOBS" --target editor_x11_tests vst3_x11_tests
    select=(-L x11)
  fi
  log="build/x11-tests-$preset.log"
  ctest --preset "$preset" "${select[@]}" --no-tests=error 2>&1 | tee "$log"
  # A skipped test would pass silently: with a display, every X11 test must run.
  if grep -q "Skipped" "$log"; then
    echo "40-editor-x11: X11 tests skipped under $preset" >&2
    exit 1
  fi
done
