#!/usr/bin/env bash
# The editor in a real X server: starts a virtual one (Xvfb), then runs the X11 editor tests of
# the normal build and of the sanitizer build (LeakSanitizer watches the open/close cycles), and
# under ThreadSanitizer the X11 tests with the panel tests that edit from one thread while the
# host automates and processes on another.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

# The server picks a free display number itself and writes it to fd 3 once it accepts
# connections (-displayfd): two runs on one machine never pick the same number, and no client
# starts before the server is ready. -noreset: by default an X server resets whenever its last
# client leaves, here between every two tests (each test is a process of its own); a client
# that connects while the server resets is dropped, which a loaded machine turns into "cannot
# connect to the X server" in the next test's set-up.
mkdir -p build
xlog="build/x11-xvfb.log"
displayfile="$(mktemp)"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >"$xlog" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$displayfile"' EXIT
server_gone() {
  kill -0 "$xvfb" 2>/dev/null && return 1
  echo "40-editor-x11: Xvfb exited; its log ($xlog):" >&2
  cat "$xlog" >&2
}
screen=""
for _ in $(seq 1 300); do
  IFS= read -r screen <"$displayfile" && [ -n "$screen" ] && break
  screen=""
  if server_gone; then exit 1; fi
  sleep 0.1
done
[ -n "$screen" ] || { echo "40-editor-x11: Xvfb did not start within 30 s" >&2; exit 1; }
export DISPLAY=":$screen"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
for preset in default asan tsan; do
  cmake --preset "$preset" >/dev/null
  if [ "$preset" = tsan ]; then
    cmake --build --preset "$preset" -j "$VD_JOBS" --target editor_x11_tests editor_tests
    select=(-R '^(XHost|PluginPanel)\.')
  else
    cmake --build --preset "$preset" -j "$VD_JOBS" --target editor_x11_tests
    select=(-L x11)
  fi
  log="build/x11-tests-$preset.log"
  if server_gone; then exit 1; fi
  if ! ctest --preset "$preset" "${select[@]}" --no-tests=error 2>&1 | tee "$log"; then
    server_gone || echo "40-editor-x11: tests failed under $preset; Xvfb on $DISPLAY still runs" >&2
    exit 1
  fi
  # A skipped test would pass silently: with a display, every X11 test must run.
  if grep -q "Skipped" "$log"; then
    echo "40-editor-x11: X11 tests skipped under $preset" >&2
    exit 1
  fi
done
