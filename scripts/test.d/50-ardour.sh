#!/usr/bin/env bash
# A real host renders through the plug-in, driven per format: Ardour 7 headless (ardour7-lua,
# the Dummy backend) plays a bass clip (bassclip's) on a mono track into VARNO DURNEL and
# exports the master bus as 32-bit float; every export matches our own float render of the clip
# (varno-render) within 1e-5 of its peak from the first sample of the clip, which must land
# where Ardour's reported playback latency puts it. Ardour runs its process threads with
# denormals flushed to zero, hence the tolerance. One install step, one set of FPU flags, one
# session script (scripts/ardour/vd-export.lua) with one clip player and one export preset, one
# comparison, for every case of the table below (in parallel, each in its own folder):
#   lv2   the bundle installed under a prefix and found through LV2_PATH, inserted by its URI;
#         two settings
#   vst3  the bundle installed into $HOME/.vst3 and indexed by Ardour's VST 3 scanner (name,
#         maker, category, version and I/O checked), inserted by its name; the session saved,
#         loaded in a second run (Drive must come back) and exported again
# VD_ARDOUR_FORMATS: the formats to run (default "lv2 vst3"). Alone: scripts/test.sh ardour
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" ardour
formats="${VD_ARDOUR_FORMATS:-lv2 vst3}"
for format in $formats; do
  case "$format" in
    lv2 | vst3) ;;
    *) fail "no Ardour run for the format '$format' (lv2, vst3)" ;;
  esac
done

if ! command -v ardour7-lua >/dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
  step "installing Ardour"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends ardour >/dev/null
fi

step "building the bundles and the renderer"
build default varno_durnel_lv2_bundle varno_durnel_vst3 varno_durnel_vst bassclip varno-render
build="$root/build/default"
work_folder work
export HOME="$work/home"
mkdir -p "$HOME"

# Ardour 7.3's AVX-512 routines write past buffer ends: name the CPU's features without them
# (1 FTZ, 2 DAZ, 4 SSE, 8 SSE2, 16 AVX, 64 FMA; never 128, AVX-512F).
flags=3
grep -qw sse /proc/cpuinfo && flags=$((flags | 4))
grep -qw sse2 /proc/cpuinfo && flags=$((flags | 8))
grep -qw avx /proc/cpuinfo && flags=$((flags | 16))
grep -qw fma /proc/cpuinfo && flags=$((flags | 64))
export ARDOUR_FPU_FLAGS="$flags"

"$build/tools/bassclip/bassclip" --rate 48000 "$work/clip-full.wav" >/dev/null
frames="$(python3 scripts/lv2/wavtool.py raw "$work/clip-full.wav" "$work/clip.raw" \
  "$work/clip.wav" 2)"

# What each format needs before Ardour runs, and how Ardour names the plug-in.
plugin_type=()
plugin_id=()
setup_lv2() {
  cmake --install "$build" --component lv2 --prefix "$work/usr" >/dev/null
  [ -f "$work/usr/lib/lv2/varno-durnel.lv2/manifest.ttl" ] || fail "the LV2 bundle is not installed"
  export LV2_PATH="$work/usr/lib/lv2"
}
setup_vst3() {
  cmake --install "$build" --component vst3 --prefix "$HOME/.local" >/dev/null
  local module="$HOME/.vst3/varno-durnel.vst3/Contents/x86_64-linux/varno-durnel.so"
  test -f "$module"
  # Ardour trusts its index only for a module strictly older than the index file.
  touch -d '-1 minute' "$module"
}
# scan_vst3 CACHE: Ardour's VST 3 scanner indexes the bundle into CACHE (an XDG_CACHE_HOME);
# prints what the index says of it.
scan_vst3() {
  XDG_CACHE_HOME="$1" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 \
    /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/varno-durnel.vst3"
  grep -o '<VST3Info [^>]*' "$1"/ardour7/vst/*.v3i
}

# format|name|Ardour runs, in order|Ardour's parameter numbers and values|the same for varno-render
cases=(
  "lv2|default|create||"
  "lv2|hot|create|2=7.25,3=2.5,8=1|--drive 7.25 --low 2.5 --quality 1"
  "vst3|drive|save load|2=7.5|--drive 7.5"
)

# ardour_case FORMAT NAME RUNS PARAMS: the case's runs, one after the other, in its own folder;
# each run's export is export/RUN.wav. The log on failure.
ardour_case() {
  local format="$1" name="$2" runs="$3" params="$4" d="$work/$1-$2" run type id
  mkdir -p "$d/config/ardour7/scripts" "$d/config/ardour7/export" "$d/cache" "$d/export"
  cp scripts/ardour/vd-clip-player.lua "$d/config/ardour7/scripts/"
  cp scripts/ardour/vd-float.preset "$d/config/ardour7/export/"
  case "$format" in
    lv2) type=LV2 id=http://www.varnoaudio.com/plugins/varno-durnel ;;
    vst3)
      type=VST3 id="VARNO DURNEL"
      scan_vst3 "$d/cache" >"$d/index.txt"
      ;;
  esac
  for run in $runs; do
    if ! XDG_CONFIG_HOME="$d/config" XDG_CACHE_HOME="$d/cache" VD_PLUGIN_TYPE="$type" \
      VD_PLUGIN_ID="$id" VD_PARAMS="$params" VD_ARDOUR_RUN="$run" VD_SESSION_DIR="$d/session" \
      VD_CLIP_RAW="$work/clip.raw" VD_CLIP_FRAMES="$frames" VD_EXPORT_DIR="$d/export" \
      VD_EXPORT_NAME="$run" timeout 300 ardour7-lua scripts/ardour/vd-export.lua \
      >"$d/ardour-$run.log" 2>&1 || ! grep -q "^done: $run" "$d/ardour-$run.log"; then
      echo "$stage_name: Ardour failed for $format '$name', run '$run':" >&2
      tail -n 30 "$d/ardour-$run.log" >&2
      return 1
    fi
  done
}

for format in $formats; do
  step "$format: installing"
  "setup_$format"
done
step "exporting through Ardour"
pids=()
selected=()
for c in "${cases[@]}"; do
  IFS='|' read -r format name runs params _ <<<"$c"
  [[ " $formats " == *" $format "* ]] || continue
  ardour_case "$format" "$name" "$runs" "$params" &
  pids+=($!)
  selected+=("$c")
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" -eq 0 ] || fail "an Ardour run failed"

for c in "${selected[@]}"; do
  IFS='|' read -r format name runs _ flagsForRender <<<"$c"
  d="$work/$format-$name"
  if [ "$format" = vst3 ]; then
    info="$(cat "$d/index.txt")"
    for field in 'name="VARNO DURNEL"' 'vendor="VARNO AUDIO"' 'category="Fx|Distortion"' \
                 'version="2.0.0"' 'n_inputs="1"' 'n_outputs="2"' 'n_midi_inputs="0"'; do
      grep -qF "$field" <<<"$info" || fail "the VST 3 index lacks $field: $info"
    done
    echo "$info"
  fi
  # shellcheck disable=SC2086
  "$build/tools/render/varno-render" $flagsForRender --format float --quiet \
    --plugin "$build/plugin/varno-durnel.so" "$work/clip.wav" "$d/ours.wav"
  for run in $runs; do
    [ -s "$d/export/$run.wav" ] || fail "no export of $format '$name', run '$run'"
    if ! report="$(python3 scripts/lv2/wavtool.py compare "$d/ours.wav" "$d/export/$run.wav" 0 \
      1e-5 4800)"; then
      fail "$format '$name', run '$run' differs from our render: $report"
    fi
    echo "$format $name, $run: $report"
    offset="$(cat "$d/export/$run.offset")"
    [[ "$report" == *", $offset frames late" ]] ||
      fail "$format '$name', run '$run': the clip does not start at frame $offset, where Ardour's latency puts it"
  done
done
step "passed"
