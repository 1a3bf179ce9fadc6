#!/bin/sh
# check-libraries.sh PLUGIN UI: the LV2 plug-in binary loads no window or bitmap library, so a
# host on a machine without X11 loads it; the panel's binary loads both (which shows that the
# check reads real ldd output).
set -eu
plugin="$(ldd "$1")"
ui="$(ldd "$2")"
echo "$plugin" | grep -q 'libc\.so' || { echo "ldd shows nothing for $1" >&2; exit 1; }
if echo "$plugin" | grep -E 'libX11|libpng'; then
  echo "$1 loads a window or bitmap library" >&2
  exit 1
fi
for lib in libX11 libpng; do
  echo "$ui" | grep -q "$lib" || { echo "$2 does not load $lib" >&2; exit 1; }
done
