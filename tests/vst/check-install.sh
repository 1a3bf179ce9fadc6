#!/usr/bin/env bash
# cmake --install puts a Linux plug-in where the hosts of its format look: $HOME/.<format> for a
# prefix inside $HOME, <prefix>/lib/<format> for any other prefix, VD_<FORMAT>_INSTALL_DIR when
# it is set (a relative one below the prefix); --strip and DESTDIR work on its binaries as on
# any installed target. With --whole (in a build of every target), a whole install lands under
# the prefix given: after each plug-in's rules that prefix is in force again.
#   check-install.sh [--whole] BUILD FORMAT FILE...   (vst, lv2 or vst3; FILEs inside the folder)
set -euo pipefail
whole=0
[ "$1" = --whole ] && { whole=1; shift; }
build="$1" format="$2"
shift 2
files=("$@")
var="VD_${format^^}_INSTALL_DIR"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"
fail() { echo "$format install: $*" >&2; exit 1; }
install_plugin() { HOME="$tmp/home" cmake --install "$build" --component "$format" "$@" >/dev/null; }
install_script() {
  HOME="$tmp/home" cmake -DCMAKE_INSTALL_COMPONENT="$format" "$@" -P "$build/cmake_install.cmake" >/dev/null
}
install_plugin --prefix "$tmp/usr"
install_plugin --prefix "$tmp/home/.local" --strip
DESTDIR="$tmp/stage" install_plugin --prefix /opt/vd
install_script -DCMAKE_INSTALL_PREFIX="$tmp/usr2" -D"$var=$tmp/own/plugins"
install_script -DCMAKE_INSTALL_PREFIX="$tmp/pkg/usr" -D"$var=lib/plugins"
for f in "${files[@]}"; do
  for dir in "$tmp/usr/lib/$format" "$tmp/home/.$format" "$tmp/stage/opt/vd/lib/$format" \
             "$tmp/own/plugins" "$tmp/pkg/usr/lib/plugins"; do
    [ -f "$dir/$f" ] || fail "no $dir/$f"
  done
done
[ ! -e "$tmp/home/.local/lib/$format" ] || fail "a prefix inside \$HOME installed below it"
[ ! -e "$tmp/usr2" ] || fail "$var did not override the prefix"
# Stripped: no symbol table and no debug information left; unstripped, the build's are there.
sections() { readelf -S -W "$1" | grep -Eo '\.(symtab|debug_info)' | sort -u | tr '\n' ' '; }
binaries=0
for f in "${files[@]}"; do
  readelf -h "$tmp/usr/lib/$format/$f" >/dev/null 2>&1 || continue
  binaries=$((binaries + 1))
  [ "$(sections "$tmp/home/.$format/$f")" = "" ] ||
    fail "--strip left $(sections "$tmp/home/.$format/$f")in $f"
  case "$(sections "$tmp/usr/lib/$format/$f")" in
    *.symtab*) ;;
    *) fail "the unstripped $f has no symbol table" ;;
  esac
done
((binaries)) || fail "no binary among ${files[*]}"
((whole)) || exit 0
HOME="$tmp/home" cmake --install "$build" --prefix "$tmp/all" >/dev/null
for f in "${files[@]}"; do [ -f "$tmp/all/lib/$format/$f" ] || fail "a whole install has no $f"; done
outside="$(grep -v "^$tmp/all/" "$build/install_manifest.txt" || true)"
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
