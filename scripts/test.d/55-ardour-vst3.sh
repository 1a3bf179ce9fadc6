#!/usr/bin/env bash
# The VST 3 bundle in a host nobody here wrote: Ardour 7 (Debian's ardour). Installs the bundle
# into a private $HOME with cmake --install, lets Ardour's VST 3 scanner index it and checks the
# name, maker, category and I/O it lists; then ardour7-lua (the Dummy backend) plays a bass clip
# into VARNO DURNEL on a mono track and exports it, saves the session, loads it again and exports
# once more; both exports must match our own single-precision render of the clip within 1e-5 of
# its peak from the first sample.
# Alone: scripts/test.sh ardour
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
step() { echo "-- ardour-vst3: $*"; }

if ! command -v ardour7-lua >/dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
  step "installing Ardour"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends ardour >/dev/null
fi

step "building the bundle and the comparison"
cmake --preset default >/dev/null
cmake --build --preset default -j "${VD_JOBS:-8}" --target varno_durnel_vst3 vd_vst3_ardour_compare

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"

step "installing into \$HOME/.vst3 and scanning"
cmake --install build/default --component vst3 --prefix "$HOME/.local" >/dev/null
module="$HOME/.vst3/varno-durnel.vst3/Contents/x86_64-linux/varno-durnel.so"
test -f "$module"
# Ardour trusts its index only for a module strictly older than the index file.
touch -d '-1 minute' "$module"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -q -f \
  "$HOME/.vst3/varno-durnel.vst3"
index="$(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i)"
info="$(grep -o '<VST3Info [^>]*' "$index")"
for field in 'name="VARNO DURNEL"' 'vendor="VARNO AUDIO"' 'category="Fx|Distortion"' \
             'version="2.0.0"' 'n_inputs="1"' 'n_outputs="2"' 'n_midi_inputs="0"'; do
  grep -qF "$field" <<<"$info" || { echo "ardour-vst3: the index lacks $field: $info" >&2; exit 1; }
done
echo "$info"

step "exporting the bass clip through the plug-in in ardour7-lua"
cp scripts/ardour/vd-bass-clip.lua "$XDG_CONFIG_HOME/ardour7/scripts/"
cp scripts/ardour/vd-float.preset "$XDG_CONFIG_HOME/ardour7/export/"
# Ardour 7.3's AVX-512 routines write past buffer ends: name the CPU's features without them
# (1 FTZ, 2 DAZ, 4 SSE, 8 SSE2, 16 AVX, 64 FMA).
flags=15
grep -qw avx /proc/cpuinfo && flags=$((flags + 16))
grep -qw fma /proc/cpuinfo && flags=$((flags + 64))
export ARDOUR_FPU_FLAGS="$flags" VD_EXPORT_DIR="$tmp/export"
mkdir -p "$VD_EXPORT_DIR"
for run in create load; do
  VD_ARDOUR_RUN=$run timeout 120 ardour7-lua scripts/ardour/vst3-bass-export.lua \
    > "$tmp/ardour-$run.log" 2>&1 || { tail -n 30 "$tmp/ardour-$run.log" >&2; exit 1; }
  grep -q "^done: $run" "$tmp/ardour-$run.log" || { tail -n 30 "$tmp/ardour-$run.log" >&2; exit 1; }
  grep '^exported ' "$tmp/ardour-$run.log"
done

step "comparing with our render"
for name in bass reloaded; do
  build/default/tests/vst3/vd_vst3_ardour_compare "$VD_EXPORT_DIR/$name.wav" \
    "$(cat "$VD_EXPORT_DIR/$name.offset")"
done
step "passed"
