#!/usr/bin/env bash
# lv2info (lilv) lists the installed plug-in with its ports as described.
set -euo pipefail
out="$(LV2_PATH="$1" lv2info http://www.varnoaudio.com/plugins/varno-durnel)"
expect() { grep -qE "$1" <<<"$out" || { echo "lv2info: no match for '$1'" >&2; echo "$out" >&2; exit 1; }; }
expect "Name: +VARNO DURNEL v2.0"
expect "urid#map"
expect "hardRTCapable"
expect "state#interface"
expect "X11UI"
expect "^[[:space:]]+Default$"
n=0
for sym in in out1 out2 input level drive low high presence blend bypass quality control notify latency; do
  expect "Port $n:"
  expect "Symbol: +$sym\$"
  n=$((n + 1))
done
expect "Scale Points:"
expect "0 = \"LO\""
expect "1 = \"HI\""
