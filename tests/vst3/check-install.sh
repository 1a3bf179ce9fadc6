#!/usr/bin/env bash
# cmake --install --component vst3 puts the bundle where Linux hosts look: $HOME/.vst3 for a
# prefix inside $HOME, <prefix>/lib/vst3 for any other; DESTDIR stages it.
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"
so=varno-durnel.vst3/Contents/x86_64-linux/varno-durnel.so
HOME="$tmp/home" cmake --install "$build" --component vst3 --prefix "$tmp/usr" >/dev/null
HOME="$tmp/home" cmake --install "$build" --component vst3 --prefix "$tmp/home/.local" >/dev/null
DESTDIR="$tmp/stage" HOME="$tmp/home" cmake --install "$build" --component vst3 --prefix /usr >/dev/null
test -f "$tmp/usr/lib/vst3/$so"
test -f "$tmp/home/.vst3/$so"
test -f "$tmp/stage/usr/lib/vst3/$so"
test ! -e "$tmp/home/.local/lib/vst3"
