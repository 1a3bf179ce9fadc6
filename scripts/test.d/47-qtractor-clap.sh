#!/usr/bin/env bash
# The CLAP plug-in as Qtractor finds it: Qtractor's plug-in scanner reads the built
# varno-durnel.clap, and the one installed into a plug-in folder, and must list it with its name,
# one input and two outputs, no note ports, nine parameters, and the editor and state flags.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" 47-qtractor-clap
scan=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
[ -x "$scan" ] || fail "no $scan (scripts/deps/clap.txt)"

build default varno_durnel_clap
built="$root/build/default/plugin/clap/varno-durnel.clap"
work_folder tmp
cmake --install build/default --component clap --strip --prefix "$tmp/usr" >/dev/null
installed="$tmp/usr/lib/clap/varno-durnel.clap"

# The scanner needs no display; Qt is told so, in case a plug-in's editor check wants one.
export QT_QPA_PLATFORM=offscreen
for file in "$built" "$installed"; do
  line="$(echo "CLAP:$file" | timeout 120 "$scan" 2>"$tmp/scan.err" | grep '^CLAP|' || true)"
  # The last field is a hash of a memory address that changes from run to run.
  want="CLAP|VARNO DURNEL|1:2|0:0|9:0|GUI,EXT,RT|$file|0|"
  if [ "${line%0x*}" != "$want" ]; then
    echo "47-qtractor-clap: the scanner listed" >&2
    echo "  ${line:-nothing}" >&2
    echo "for $file, not" >&2
    echo "  ${want}0x..." >&2
    cat "$tmp/scan.err" >&2
    exit 1
  fi
  echo "47-qtractor-clap: $line"
done
