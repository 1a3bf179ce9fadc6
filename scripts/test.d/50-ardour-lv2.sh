#!/usr/bin/env bash
# A real host renders through the LV2 plug-in: Ardour 7 headless (ardour7-lua, the Dummy
# backend) plays a bass clip on a mono track through the plug-in inserted by its URI and exports
# the master bus as 32-bit float; the export matches our own float render (varno-render) within
# 1e-5 of its peak from the first sample. Ardour runs its process threads with denormals flushed
# to zero, hence the tolerance; a clip played live in the track reaches the export late by the
# host's output latency, which the comparison finds from the onset. Two settings, in parallel.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

if ! command -v ardour7-lua >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends ardour
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "$VD_JOBS" --target varno_durnel_lv2_bundle varno_durnel_vst \
  bassclip varno-render
build="$root/build/default"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
HOME="$work/home" cmake --install "$build" --component lv2 --prefix "$work/usr" >/dev/null
bundles="$work/usr/lib/lv2"
[ -f "$bundles/varno-durnel.lv2/manifest.ttl" ] || { echo "50-ardour-lv2: bundle not installed" >&2; exit 1; }

"$build/tools/bassclip/bassclip" --rate 48000 "$work/clip-full.wav" >/dev/null
frames="$(python3 scripts/lv2/wavtool.py raw "$work/clip-full.wav" "$work/clip.raw" \
  "$work/clip.wav" 2)"

# Ardour 7.3's AVX-512 routines write past buffer ends: its FPU flags without 128 (AVX-512F).
flags=3  # flush to zero, denormals are zero
grep -qw sse /proc/cpuinfo && flags=$((flags | 4))
grep -qw sse2 /proc/cpuinfo && flags=$((flags | 8))
grep -qw avx /proc/cpuinfo && flags=$((flags | 16))
grep -qw fma /proc/cpuinfo && flags=$((flags | 64))

# name, Ardour's control numbers and values, the same settings for varno-render
cases=(
  "default||"
  "hot|2=7.25,3=2.5,8=1|--drive 7.25 --low 2.5 --quality 1"
)
pids=()
for c in "${cases[@]}"; do
  IFS='|' read -r name params _ <<<"$c"
  d="$work/$name"
  mkdir -p "$d/config/ardour7/scripts" "$d/config/ardour7/export" "$d/cache" "$d/export"
  cp scripts/lv2/ardour-clip-player.lua "$d/config/ardour7/scripts/"
  cp scripts/lv2/ardour-float.preset "$d/config/ardour7/export/"
  (
    XDG_CONFIG_HOME="$d/config" XDG_CACHE_HOME="$d/cache" HOME="$work/home" LV2_PATH="$bundles" \
    ARDOUR_FPU_FLAGS="$flags" VD_SESSION_DIR="$d/session" VD_CLIP_RAW="$work/clip.raw" \
    VD_CLIP_FRAMES="$frames" VD_EXPORT_DIR="$d/export" VD_PARAMS="$params" \
      timeout 300 ardour7-lua scripts/lv2/ardour-export.lua >"$d/ardour.log" 2>&1
  ) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    IFS='|' read -r name _ <<<"${cases[$i]}"
    echo "50-ardour-lv2: Ardour failed for '$name':" >&2
    cat "$work/$name/ardour.log" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

for c in "${cases[@]}"; do
  IFS='|' read -r name _ flagsForRender <<<"$c"
  d="$work/$name"
  [ -s "$d/export/export.wav" ] || { echo "50-ardour-lv2: no export for '$name'" >&2; cat "$d/ardour.log" >&2; exit 1; }
  # shellcheck disable=SC2086
  "$build/tools/render/varno-render" $flagsForRender --format float --quiet \
    --plugin "$build/plugin/varno-durnel.so" "$work/clip.wav" "$d/ours.wav"
  echo -n "$name: "
  python3 scripts/lv2/wavtool.py compare "$d/ours.wav" "$d/export/export.wav" 0 1e-5 4800
done
