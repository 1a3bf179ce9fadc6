#!/usr/bin/env bash
# The first five minutes: installs what the demo needs and is missing (scripts/deps/demo.txt),
# builds the plug-in and the renderer with the default preset, makes a DI bass clip and renders
# it with the default settings and with a hotter one (Drive 8, Blend 2). Writes the renders, their
# response and transfer plots and the panel screenshots into one folder (default: build/demo, or
# the folder given; its files are replaced) and prints the paths.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
out="${1:-$root/build/demo}"
jobs="${VD_JOBS:-$(nproc)}"

"$root/scripts/setup.sh" demo
# VD_BUILD_DIR builds elsewhere than the default preset's folder (same build type).
if [ -n "${VD_BUILD_DIR:-}" ]; then
  bin="$VD_BUILD_DIR"
  echo "demo: building in $bin"
  cmake -S "$root" -B "$bin" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
else
  bin="$root/build/default"
  echo "demo: building (cmake --preset default)"
  cmake --preset default >/dev/null
fi
available="$(cmake --build "$bin" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')"
targets=()
for t in varno_durnel_vst varno-durnel varno-render bassclip vd_screenshot; do
  if grep -qx "$t" <<<"$available"; then targets+=("$t"); fi
done
cmake --build "$bin" -j "$jobs" --target "${targets[@]}" >/dev/null

render="$bin/tools/render/varno-render"
mkdir -p "$out"
hot=(--drive 8 --blend 2)
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$bin/tools/bassclip/bassclip" "$out/di-bass.wav" >>"$log"
"$render" -y "$out/di-bass.wav" "$out/render-default.wav" --response "$out/response-default.svg" \
  --transfer "$out/transfer-default.svg" --save-state "$out/default.fxp" >>"$log"
"$render" -y "$out/di-bass.wav" "$out/render-hot.wav" --response "$out/response-hot.svg" \
  --transfer "$out/transfer-hot.svg" --save-state "$out/hot.fxp" "${hot[@]}" >>"$log"
shots=()
if [ -x "$bin/tools/screenshot/vd-screenshot" ]; then
  "$bin/tools/screenshot/vd-screenshot" -y "$out/panel-default.png" >/dev/null
  "$bin/tools/screenshot/vd-screenshot" -y "$out/panel-hot.png" Drive=8 Blend=2 >/dev/null
  shots=("$out/panel-default.png" "$out/panel-hot.png")
fi

# "PATH: 10.60 s, peak -6.0 dBFS, RMS -17.8 dBFS" -> "peak -6.0 dBFS, RMS -17.8 dBFS"
level() { grep -F "$1: " "$log" | sed 's/.* s, //'; }
echo
echo "demo: written to $out"
printf '  %-44s %s\n' "$out/di-bass.wav" "dry DI bass clip: $(level "$out/di-bass.wav")"
printf '  %-44s %s\n' "$out/render-default.wav" "default settings: $(level "$out/render-default.wav")"
printf '  %-44s %s\n' "$out/render-hot.wav" "Drive 8, Blend 2: $(level "$out/render-hot.wav")"
printf '  %-44s %s\n' "$out/response-default.svg" "response at the default settings"
printf '  %-44s %s\n' "$out/response-hot.svg" "response at Drive 8, Blend 2"
printf '  %-44s %s\n' "$out/transfer-default.svg" "level and distortion of a 55 Hz sine, default settings"
printf '  %-44s %s\n' "$out/transfer-hot.svg" "level and distortion of a 55 Hz sine, Drive 8, Blend 2"
printf '  %-44s %s\n' "$out/default.fxp" "preset of the default settings"
printf '  %-44s %s\n' "$out/hot.fxp" "preset of Drive 8, Blend 2"
for s in "${shots[@]}"; do printf '  %-44s %s\n' "$s" "the panel"; done
