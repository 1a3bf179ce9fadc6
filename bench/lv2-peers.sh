#!/usr/bin/env bash
# Speed of the LV2 plug-in beside the guitarix LV2 effects a bass player would compare it with:
# lilv's lv2bench on each, pinned to one core, interleaved, several repetitions; prints the
# median real-time factor of each and the ratio of ours to the best peer.
#   bench/lv2-peers.sh [BUNDLE_PARENT] [REPETITIONS]
# BUNDLE_PARENT holds varno-durnel.lv2 (default: the default build's bundle). Needs lilv-utils
# and guitarix-lv2.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
parent="${1:-$root/build/default/plugin/lv2}"
reps="${2:-7}"
frames=960000  # 20 s of audio at 48 kHz, the rate the factors are counted at
block=512
core="${VD_BENCH_CORE:-$(( $(nproc) - 1 ))}"
rate=48000
ours="http://www.varnoaudio.com/plugins/varno-durnel"
[ -f "$parent/varno-durnel.lv2/manifest.ttl" ] || { echo "lv2-peers: no bundle in $parent" >&2; exit 1; }
command -v lv2bench >/dev/null || { echo "lv2-peers: lv2bench missing (lilv-utils)" >&2; exit 1; }

# Quality 1: a copy of the bundle whose Quality port defaults to 1 (lv2bench runs the defaults).
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/q0" "$tmp/q1"
cp -r "$parent/varno-durnel.lv2" "$tmp/q0/"
cp -r "$parent/varno-durnel.lv2" "$tmp/q1/"
awk '/lv2:symbol "quality"/ { q = 1 } q && /lv2:default 0 ;/ { sub(/lv2:default 0/, "lv2:default 1"); q = 0 } { print }' \
  "$parent/varno-durnel.lv2/varno-durnel.ttl" > "$tmp/q1/varno-durnel.lv2/varno-durnel.ttl"
grep -A6 'lv2:symbol "quality"' "$tmp/q1/varno-durnel.lv2/varno-durnel.ttl" | grep -q "lv2:default 1" \
  || { echo "lv2-peers: could not make the Quality 1 copy" >&2; exit 1; }

names=("VARNO DURNEL Q0" "VARNO DURNEL Q1" "GxMXR Distortion" "GxRat" "GxBoss DS1")
paths=("$tmp/q0" "$tmp/q1" /usr/lib/lv2 /usr/lib/lv2 /usr/lib/lv2)
uris=("$ours" "$ours"
  "http://guitarix.sourceforge.net/plugins/gx_mxrdist_#_mxrdist_"
  "http://guitarix.sourceforge.net/plugins/gx_aclipper_#_aclipper_"
  "http://guitarix.sourceforge.net/plugins/gx_bossds1_#_bossds1_")

declare -A times
for ((r = 0; r < reps; r++)); do
  for i in "${!names[@]}"; do
    t="$(LV2_PATH="${paths[$i]}" taskset -c "$core" lv2bench -n "$frames" -b "$block" "${uris[$i]}" \
         2>/dev/null | awk -v u="${uris[$i]}" '$2 == u { print $1 }')"
    [ -n "$t" ] || { echo "lv2-peers: lv2bench gave no time for ${names[$i]}" >&2; exit 1; }
    times[$i]+="$t "
  done
done

echo "lv2bench, $frames frames at $rate Hz in blocks of $block, core $core, median of $reps interleaved runs"
printf '%-20s %12s %14s\n' "plug-in" "time (s)" "real-time x"
best=0
declare -A factor
for i in "${!names[@]}"; do
  median="$(tr ' ' '\n' <<<"${times[$i]}" | grep . | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
  factor[$i]="$(awk -v f="$frames" -v r="$rate" -v t="$median" 'BEGIN { printf "%.1f", f / r / t }')"
  printf '%-20s %12.4f %14s\n' "${names[$i]}" "$median" "${factor[$i]}"
  if ((i >= 2)); then best="$(awk -v a="$best" -v b="${factor[$i]}" 'BEGIN { print (b > a) ? b : a }')"; fi
done
for i in 0 1; do
  awk -v n="${names[$i]}" -v o="${factor[$i]}" -v b="$best" \
    'BEGIN { printf "%s / best peer: %.2f\n", n, o / b }'
done
