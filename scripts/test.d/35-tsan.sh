#!/usr/bin/env bash
# The plug-in under ThreadSanitizer: one thread processing while others automate, switch
# Quality, change programs, restore state blocks and query display strings; then the rest of the
# host-level tests of the loaded module, the audio and state tests of the VST 3 bundle, and the
# CLAP module's main and audio threads together with its audio and state tests.
set -euo pipefail
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
cmake --preset tsan
cmake --build --preset tsan -j "$VD_JOBS" --target vst_host_tests varno_durnel_vst \
  vst3_host_tests varno_durnel_vst3 clap_host_tests varno_durnel_clap
ctest --preset tsan -j "$VD_JOBS" -R '^(VstConcurrency|VstInstances|VstProcess|Vst3Process|Vst3State|ClapProcess|ClapState)\.'
