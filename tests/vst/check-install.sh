#!/usr/bin/env bash
# cmake --install puts varno-durnel.so where Linux hosts look: $HOME/.vst for a prefix inside
# $HOME, <prefix>/lib/vst for any other prefix, VD_VST_INSTALL_DIR when it is set; --strip and
# DESTDIR work on it as on any installed target.
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"
install_vst() { HOME="$tmp/home" cmake --install "$build" --component vst "$@" >/dev/null; }
install_vst --prefix "$tmp/usr"
install_vst --prefix "$tmp/home/.local" --strip
DESTDIR="$tmp/stage" install_vst --prefix /opt/vd
HOME="$tmp/home" cmake -DCMAKE_INSTALL_COMPONENT=vst -DCMAKE_INSTALL_PREFIX="$tmp/usr2" \
  -DVD_VST_INSTALL_DIR="$tmp/own/plugins" -P "$build/cmake_install.cmake" >/dev/null
test -f "$tmp/usr/lib/vst/varno-durnel.so"
test -f "$tmp/home/.vst/varno-durnel.so"
test ! -e "$tmp/home/.local/lib/vst"
test -f "$tmp/stage/opt/vd/lib/vst/varno-durnel.so"
test -f "$tmp/own/plugins/varno-durnel.so"
test ! -e "$tmp/usr2"
# Stripped: no symbol table and no debug information left; unstripped, the build's are there.
sections() { readelf -S -W "$1" | grep -Eo '\.(symtab|debug_info)' | sort -u | tr '\n' ' '; }
[ "$(sections "$tmp/home/.vst/varno-durnel.so")" = "" ] ||
  { echo "--strip left $(sections "$tmp/home/.vst/varno-durnel.so")in the module" >&2; exit 1; }
case "$(sections "$tmp/usr/lib/vst/varno-durnel.so")" in
  *.symtab*) ;;
  *) echo "the unstripped module has no symbol table" >&2; exit 1 ;;
esac
# After the module's rule the prefix given is in force again: a whole install lands under it.
cmake --install "$build" --prefix "$tmp/all" >/dev/null
test -f "$tmp/all/lib/vst/varno-durnel.so"
outside="$(grep -v "^$tmp/all/" "$build/install_manifest.txt" || true)"
[ -z "$outside" ] || { echo "installed outside the prefix: $outside" >&2; exit 1; }
