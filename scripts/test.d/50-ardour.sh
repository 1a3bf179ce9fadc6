#!/usr/bin/env bash
# A real host renders through the plug-in, once per format: Ardour 7 headless (ardour7-lua, the
# Dummy backend) plays a bass clip on a mono track into VARNO DURNEL and exports the master bus
# as 32-bit float (one export preset, scripts/ardour/vd-float.preset); every export matches our
# own render within 1e-5 of its peak from the first sample. Ardour runs its process threads with
# denormals flushed to zero, hence the tolerance.
#   lv2   the bundle inserted by its URI; the clip (bassclip's) played live by a Lua processor
#         from shared memory; two settings in parallel, each compared with varno-render's float
#         render, the clip's onset found in the export (it arrives late by the output latency).
#   vst3  the bundle installed into $HOME/.vst3 and indexed by Ardour's VST 3 scanner (name,
#         maker, category, version and I/O checked); a Lua generator's clip exported, the session
#         saved, loaded in a second run and exported again; both compared with our
#         single-precision render (vd_vst3_ardour_compare) at the offset Ardour reports.
# VD_ARDOUR_FORMATS: the formats to run (default "lv2 vst3"). Alone: scripts/test.sh ardour
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" ardour
formats="${VD_ARDOUR_FORMATS:-lv2 vst3}"

if ! command -v ardour7-lua >/dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
  step "installing Ardour"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends ardour >/dev/null
fi

step "building the bundles, the renderer and the comparison"
build default varno_durnel_lv2_bundle varno_durnel_vst varno_durnel_vst3 bassclip varno-render \
  vd_vst3_ardour_compare
build="$root/build/default"
work_folder work

# Ardour 7.3's AVX-512 routines write past buffer ends: name the CPU's features without them
# (1 FTZ, 2 DAZ, 4 SSE, 8 SSE2, 16 AVX, 64 FMA; never 128, AVX-512F).
flags=3
grep -qw sse /proc/cpuinfo && flags=$((flags | 4))
grep -qw sse2 /proc/cpuinfo && flags=$((flags | 8))
grep -qw avx /proc/cpuinfo && flags=$((flags | 16))
grep -qw fma /proc/cpuinfo && flags=$((flags | 64))
export ARDOUR_FPU_FLAGS="$flags"

# ardour_config DIR CLIP-PLAYER: a private Ardour configuration in DIR (for XDG_CONFIG_HOME)
# holding the clip player (a Lua script of scripts/ardour) and the float export preset.
ardour_config() {
  mkdir -p "$1/ardour7/scripts" "$1/ardour7/export"
  cp "scripts/ardour/$2" "$1/ardour7/scripts/"
  cp scripts/ardour/vd-float.preset "$1/ardour7/export/"
}

# ardour_run LOG SCRIPT: one ardour7-lua run with its output in LOG; the log on failure.
ardour_run() {
  if ! timeout 300 ardour7-lua "$2" >"$1" 2>&1; then
    echo "$stage_name: Ardour failed ($2):" >&2
    tail -n 30 "$1" >&2
    return 1
  fi
}

ardour_lv2() {
  local home="$work/lv2-home"
  mkdir -p "$home"
  HOME="$home" cmake --install "$build" --component lv2 --prefix "$work/usr" >/dev/null
  local bundles="$work/usr/lib/lv2"
  [ -f "$bundles/varno-durnel.lv2/manifest.ttl" ] || fail "the LV2 bundle is not installed"

  "$build/tools/bassclip/bassclip" --rate 48000 "$work/clip-full.wav" >/dev/null
  local frames
  frames="$(python3 scripts/lv2/wavtool.py raw "$work/clip-full.wav" "$work/clip.raw" \
    "$work/clip.wav" 2)"

  # name, Ardour's control numbers and values, the same settings for varno-render
  local cases=(
    "default||"
    "hot|2=7.25,3=2.5,8=1|--drive 7.25 --low 2.5 --quality 1"
  )
  local pids=() c name params flagsForRender d i
  for c in "${cases[@]}"; do
    IFS='|' read -r name params _ <<<"$c"
    d="$work/lv2-$name"
    mkdir -p "$d/cache" "$d/export"
    ardour_config "$d/config" vd-clip-player.lua
    XDG_CONFIG_HOME="$d/config" XDG_CACHE_HOME="$d/cache" HOME="$home" LV2_PATH="$bundles" \
      VD_SESSION_DIR="$d/session" VD_CLIP_RAW="$work/clip.raw" VD_CLIP_FRAMES="$frames" \
      VD_EXPORT_DIR="$d/export" VD_PARAMS="$params" \
      ardour_run "$d/ardour.log" scripts/ardour/lv2-clip-export.lua &
    pids+=($!)
  done
  local status=0
  for i in "${!pids[@]}"; do wait "${pids[$i]}" || status=1; done
  [ "$status" -eq 0 ] || fail "Ardour failed for an LV2 case"

  for c in "${cases[@]}"; do
    IFS='|' read -r name _ flagsForRender <<<"$c"
    d="$work/lv2-$name"
    [ -s "$d/export/export.wav" ] || { cat "$d/ardour.log" >&2; fail "no LV2 export for '$name'"; }
    # shellcheck disable=SC2086
    "$build/tools/render/varno-render" $flagsForRender --format float --quiet \
      --plugin "$build/plugin/varno-durnel.so" "$work/clip.wav" "$d/ours.wav"
    echo -n "lv2 $name: "
    python3 scripts/lv2/wavtool.py compare "$d/ours.wav" "$d/export/export.wav" 0 1e-5 4800
  done
}

ardour_vst3() (
  export HOME="$work/vst3-home" XDG_CONFIG_HOME="$work/vst3-home/.config"
  export XDG_CACHE_HOME="$work/vst3-home/.cache"
  ardour_config "$XDG_CONFIG_HOME" vd-bass-clip.lua

  step "installing the VST 3 bundle into \$HOME/.vst3 and scanning"
  cmake --install "$build" --component vst3 --prefix "$HOME/.local" >/dev/null
  local module="$HOME/.vst3/varno-durnel.vst3/Contents/x86_64-linux/varno-durnel.so"
  test -f "$module"
  # Ardour trusts its index only for a module strictly older than the index file.
  touch -d '-1 minute' "$module"
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -q -f \
    "$HOME/.vst3/varno-durnel.vst3"
  local index info field
  index="$(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i)"
  info="$(grep -o '<VST3Info [^>]*' "$index")"
  for field in 'name="VARNO DURNEL"' 'vendor="VARNO AUDIO"' 'category="Fx|Distortion"' \
               'version="2.0.0"' 'n_inputs="1"' 'n_outputs="2"' 'n_midi_inputs="0"'; do
    grep -qF "$field" <<<"$info" || fail "the VST 3 index lacks $field: $info"
  done
  echo "$info"

  step "exporting the bass clip through the VST 3 plug-in, saving, loading, exporting again"
  export VD_EXPORT_DIR="$work/vst3-export"
  mkdir -p "$VD_EXPORT_DIR"
  local run
  for run in create load; do
    VD_ARDOUR_RUN=$run ardour_run "$work/ardour-vst3-$run.log" scripts/ardour/vst3-bass-export.lua
    grep -q "^done: $run" "$work/ardour-vst3-$run.log" ||
      { tail -n 30 "$work/ardour-vst3-$run.log" >&2; fail "the '$run' run did not finish"; }
    grep '^exported ' "$work/ardour-vst3-$run.log"
  done

  step "comparing the VST 3 exports with our render"
  local name
  for name in bass reloaded; do
    "$build/tests/vst3/vd_vst3_ardour_compare" "$VD_EXPORT_DIR/$name.wav" \
      "$(cat "$VD_EXPORT_DIR/$name.offset")"
  done
)

for format in $formats; do
  case "$format" in
    lv2 | vst3)
      step "$format"
      "ardour_$format"
      ;;
    *) fail "no Ardour run for the format '$format' (lv2, vst3)" ;;
  esac
done
step "passed"
