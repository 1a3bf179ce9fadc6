#!/usr/bin/env bash
# The plug-in under ThreadSanitizer: one thread processing while others automate, switch
# Quality, change programs, restore state blocks and query display strings; then the rest of the
# host-level tests of the loaded module, the audio and state tests of the VST 3 bundle, and the
# CLAP module's main and audio threads together with its audio and state tests; the hand-off
# between the instance's threads and its audio thread, and the calls that must not wait.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" 35-tsan
sanitizer_options
build tsan vst_host_tests varno_durnel_vst vst3_host_tests varno_durnel_vst3 clap_host_tests plugin_tests \
  varno_durnel_clap
ctest --preset tsan -j "$jobs" -R '^(VstConcurrency|VstInstances|VstProcess|Vst3Process|Vst3State|ClapProcess|ClapState|HandOff|LiveSafe)\.'
