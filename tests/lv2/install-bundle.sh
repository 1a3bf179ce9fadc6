#!/usr/bin/env bash
# cmake --install puts the bundle where Linux LV2 hosts look: $HOME/.lv2 for a prefix inside
# $HOME, <prefix>/lib/lv2 for any other prefix. Leaves an installed copy under $2 for the
# tests (lib/lv2/varno-durnel.lv2).
set -euo pipefail
build="$1"
out="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"
rm -rf "$out"
HOME="$tmp/home" cmake --install "$build" --component lv2 --prefix "$out" >/dev/null
HOME="$tmp/home" cmake --install "$build" --component lv2 --prefix "$tmp/home/.local" >/dev/null
for f in manifest.ttl varno-durnel.ttl varno-durnel-stereo.ttl presets.ttl varno-durnel.so varno-durnel-ui.so; do
  test -f "$out/lib/lv2/varno-durnel.lv2/$f"
  test -f "$tmp/home/.lv2/varno-durnel.lv2/$f"
done
test ! -e "$tmp/home/.local/lib/lv2"
