#!/usr/bin/env bash
# The editor in a real X server: starts a virtual one (Xvfb), then runs the X11 editor tests of
# the normal build and of the sanitizer build (LeakSanitizer watches the open/close cycles), and
# under ThreadSanitizer the X11 tests with the panel tests that edit from one thread while the
# host automates and processes on another; the VST 3 view on the test host's run loop and the
# CLAP editor on the CLAP test host's main loop in all three.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" 40-editor-x11
stage_xvfb build/x11-xvfb.log
sanitizer_options
for preset in default asan tsan; do
  if [ "$preset" = tsan ]; then
    build "$preset" editor_x11_tests editor_tests vst3_x11_tests clap_x11_tests
    select=(-R '^(XHost|PluginPanel|Vst3View|ClapGui)\.')
  else
    build "$preset" editor_x11_tests vst3_x11_tests clap_x11_tests
    select=(-L x11)
  fi
  if xvfb_gone; then exit 1; fi
  if ! ctest_all_run "$preset" "build/x11-tests-$preset.log" "${select[@]}"; then
    xvfb_gone || echo "40-editor-x11: tests failed under $preset; Xvfb on $DISPLAY still runs" >&2
    exit 1
  fi
done
