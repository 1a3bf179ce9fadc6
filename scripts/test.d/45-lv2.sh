#!/usr/bin/env bash
# The LV2 bundle: its build check (Turtle parses and passes sord_validate, binaries present),
# the install rule, lv2info, the lilv host tests against the VST float path, and the editor's
# binary in a virtual X server (Xvfb), where every editor test must run, in the normal build and
# under the sanitizers (ThreadSanitizer watches the editor's window thread against the host's);
# then renders with lv2apply, at a rate in the range and at rates outside it.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" 45-lv2
stage_xvfb "$root/build/lv2-xvfb.log"
sanitizer_options
for preset in default asan tsan; do
  build "$preset" varno_durnel_lv2_bundle lv2_host_tests lv2_ui_tests varno_durnel_vst
  ctest_all_run "$preset" "build/lv2-tests-$preset.log" -R '^(Lv2|RatesAndBlocks/Lv2)'
done

# lv2apply renders a bass clip through the installed bundle with port settings, as a user of the
# lilv tools would; the file matches our own render of the same clip and settings within 1e-5
# of its peak from the first sample (varno-render runs the double-precision path and applies the
# settings in its own order; the instance starts settled at them either way).
build default bassclip varno-render
build="$root/build/default"
work_folder work
"$build/tools/bassclip/bassclip" --rate 48000 "$work/clip-full.wav" >/dev/null
python3 scripts/lv2/wavtool.py raw "$work/clip-full.wav" "$work/clip.raw" "$work/clip.wav" 3 >/dev/null
LV2_PATH="$build/tests/lv2/installed/lib/lv2" lv2apply -i "$work/clip.wav" -o "$work/lv2apply.wav" \
  -c drive 7.5 -c low 2.5 -c quality 1 http://www.varnoaudio.com/plugins/varno-durnel
"$build/tools/render/varno-render" --drive 7.5 --low 2.5 --quality 1 --format float --quiet \
  --plugin "$build/plugin/varno-durnel.so" "$work/clip.wav" "$work/ours.wav"
echo -n "lv2apply: "
python3 scripts/lv2/wavtool.py compare "$work/ours.wav" "$work/lv2apply.wav" 0 1e-5

# At rates outside the plug-in's range the same clip passes through untouched, bit for bit, and
# lv2apply (which crashed on a refused instance) finishes.
for rate in 4000 768001 1000000; do
  python3 scripts/lv2/wavtool.py rate "$work/clip.wav" "$work/clip-$rate.wav" "$rate"
  LV2_PATH="$build/tests/lv2/installed/lib/lv2" lv2apply -i "$work/clip-$rate.wav" \
    -o "$work/lv2apply-$rate.wav" -c drive 7.5 http://www.varnoaudio.com/plugins/varno-durnel
  echo -n "lv2apply at $rate Hz: "
  python3 scripts/lv2/wavtool.py compare "$work/clip-$rate.wav" "$work/lv2apply-$rate.wav" 0 0
done
