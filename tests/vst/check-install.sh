#!/usr/bin/env bash
# cmake --install puts varno-durnel.so where Linux hosts look: $HOME/.vst for a prefix inside
# $HOME, <prefix>/lib/vst for any other prefix.
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"
HOME="$tmp/home" cmake --install "$build" --component vst --prefix "$tmp/usr" >/dev/null
HOME="$tmp/home" cmake --install "$build" --component vst --prefix "$tmp/home/.local" >/dev/null
test -f "$tmp/usr/lib/vst/varno-durnel.so"
test -f "$tmp/home/.vst/varno-durnel.so"
test ! -e "$tmp/home/.local/lib/vst"
