#!/usr/bin/env bash
# The plug-in beside the guitarix LV2 models of the MXR Distortion+, the RAT and the DS-1: every
# one on the same 60 s bass line at 44.1 kHz in blocks of 256, pinned to one core, interleaved
# over several rounds; one table of medians with ours / the fastest peer (bench/PeerBench.cpp),
# under a first line that names the processor class the figures belong to (maker and line from
# /proc/cpuinfo, AMD's family 26 as Zen 5, the widest model path that ran) and the paths the
# routines took.
# When an LV2 bundle of ours is given or found in the build tree, it runs through the same lilv
# harness too, and lilv's lv2bench then times ours and the peers a second way. The harness then
# measures the aliasing of ours and the peers on sines at prime frequencies, prints its table and
# writes its plot (default: aliasing.svg in the build folder).
#
#   bench/peers.sh [--rounds N] [--core C] [--bundle DIR/varno-durnel.lv2] [--build DIR]
#                  [--aliasing FILE.svg]
#
# Installs nothing. Needs the Debian packages guitarix-lv2 (the peers), lilv-utils (lv2bench,
# lv2ls), liblilv-dev (the harness is built against lilv) and util-linux (taskset); it names the
# missing ones and stops. Builds the harness target in the build folder (default build/default,
# configured with the default preset when absent).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=5
core=""
bundle=""
build="$root/build/default"
aliasing=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a value}"; shift 2 ;;
    --core) core="${2:?--core needs a value}"; shift 2 ;;
    --bundle) bundle="${2:?--bundle needs a value}"; shift 2 ;;
    --build) build="${2:?--build needs a value}"; shift 2 ;;
    --aliasing) aliasing="${2:?--aliasing needs a value}"; shift 2 ;;
    *) echo "peers: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ "$rounds" =~ ^[0-9]+$ ]] && [ "$rounds" -ge 5 ] || { echo "peers: at least 5 rounds, not '$rounds'" >&2; exit 2; }
[ -n "$core" ] || core=$(( $(nproc) - 1 ))
[[ "$core" =~ ^[0-9]+$ ]] || { echo "peers: bad core '$core'" >&2; exit 2; }

missing=()
command -v lv2bench >/dev/null && command -v lv2ls >/dev/null || missing+=(lilv-utils)
command -v taskset >/dev/null || missing+=(util-linux)
pkg-config --exists lilv-0 2>/dev/null || missing+=(liblilv-dev)
[ -d /usr/lib/lv2/gx_mxrdist.lv2 ] && [ -d /usr/lib/lv2/gx_bossds1.lv2 ] &&
  [ -d /usr/lib/lv2/gx_aclipper.lv2 ] || missing+=(guitarix-lv2)
if [ ${#missing[@]} -gt 0 ]; then
  echo "peers: missing Debian packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
  exit 1
fi

if [ -z "$bundle" ]; then
  # The bundle of the build being timed (a sanitizer build's would not even load here).
  bundle="$(find "$build" -maxdepth 4 -type d -name varno-durnel.lv2 2>/dev/null | sort | head -n 1 || true)"
fi
if [ -n "$bundle" ]; then
  [ -f "$bundle/manifest.ttl" ] || { echo "peers: $bundle is not an LV2 bundle (no manifest.ttl)" >&2; exit 1; }
  bundle="$(cd "$bundle" && pwd)"
fi

[ -f "$build/CMakeCache.txt" ] || { cd "$root" && cmake --preset default >/dev/null; }
cmake --build "$build" --target vd_peer_bench -j "${VD_JOBS:-4}" >/dev/null
[ -n "$aliasing" ] || aliasing="$build/aliasing.svg"
harness=(taskset -c "$core" "$build/bench/vd_peer_bench" --rounds "$rounds" --aliasing "$aliasing")
[ -n "$bundle" ] && harness+=(--bundle "$bundle")
echo "core $core$( [ -n "$bundle" ] && echo ", our LV2 bundle $bundle")"
"${harness[@]}"

[ -n "$bundle" ] || exit 0

# lv2bench runs each plug-in with its control defaults on its own input at 48 kHz; Quality 1
# runs from a copy of the bundle whose Quality port defaults to 1.
frames=2880000  # 60 s at 48 kHz
ours="http://www.varnoaudio.com/plugins/varno-durnel"
gx="http://guitarix.sourceforge.net/plugins"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/q1"
cp -r "$bundle" "$tmp/q1/"
copy="$tmp/q1/$(basename "$bundle")"
for ttl in "$copy"/*.ttl; do
  awk '/lv2:symbol "quality"/ { q = 1 } q && /lv2:default 0/ { sub(/lv2:default 0/, "lv2:default 1"); q = 0 } { print }' \
    "$ttl" >"$ttl.new" && mv "$ttl.new" "$ttl"
done
grep -h -A8 'lv2:symbol "quality"' "$copy"/*.ttl | grep -q "lv2:default 1" ||
  { echo "peers: could not make the Quality 1 copy of $bundle" >&2; exit 1; }

names=("VARNO DURNEL LV2, Quality 0" "VARNO DURNEL LV2, Quality 1" "guitarix MXR Distortion+" "guitarix RAT" "guitarix DS-1")
paths=("$(dirname "$bundle")" "$tmp/q1" /usr/lib/lv2 /usr/lib/lv2 /usr/lib/lv2)
uris=("$ours" "$ours" "$gx/gx_mxrdist_#_mxrdist_" "$gx/gx_aclipper_#_aclipper_" "$gx/gx_bossds1_#_bossds1_")
declare -A times
for ((r = 0; r < rounds; r++)); do
  for i in "${!names[@]}"; do
    t="$(LV2_PATH="${paths[$i]}" taskset -c "$core" lv2bench -n "$frames" -b 256 "${uris[$i]}" 2>/dev/null |
         awk -v u="${uris[$i]}" '$2 == u { print $1 }')"
    [ -n "$t" ] || { echo "peers: lv2bench gave no time for ${names[$i]}" >&2; exit 1; }
    times[$i]+="$t "
  done
done
echo
echo "lv2bench: 60 s at 48000 Hz (its own input), blocks of 256, median of $rounds interleaved rounds, the class above"
printf '| %-34s | %10s | %20s |\n' "plug-in" "real time" "ours / fastest peer"
echo "|------------------------------------|------------|----------------------|"
fastest=0
declare -A factor
for i in "${!names[@]}"; do
  median="$(tr ' ' '\n' <<<"${times[$i]}" | grep . | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
  factor[$i]="$(awk -v t="$median" 'BEGIN { printf "%.0f", 60 / t }')"
  if ((i >= 2)) && ((factor[$i] > fastest)); then fastest=${factor[$i]}; fi
done
for i in "${!names[@]}"; do
  ratio=""
  ((i < 2)) && ratio="$(awk -v o="${factor[$i]}" -v b="$fastest" 'BEGIN { printf "%.2f", o / b }')"
  printf '| %-34s | %9sx | %20s |\n' "${names[$i]}" "${factor[$i]}" "$ratio"
done
