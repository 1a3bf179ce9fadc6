#!/usr/bin/env bash
# The CLAP plug-ins as Qtractor finds them: Qtractor's plug-in scanner reads the built
# varno-durnel.clap, and the one installed into a plug-in folder, and must list both plug-ins of
# the file in the factory's order with their names, inputs (one, and two for dual mono) and two
# outputs, no note ports, nine parameters, and the editor and state flags.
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
  listed="$(echo "CLAP:$file" | timeout 120 "$scan" 2>"$tmp/scan.err" | grep '^CLAP|' || true)"
  # The last field of each line is a hash of a memory address that changes from run to run.
  got="$(sed 's/|0x[0-9a-fA-F]*$/|0x.../' <<<"$listed")"
  want="CLAP|VARNO DURNEL|1:2|0:0|9:0|GUI,EXT,RT|$file|0|0x...
CLAP|VARNO DURNEL dual mono|2:2|0:0|9:0|GUI,EXT,RT|$file|1|0x..."
  if [ "$got" != "$want" ]; then
    echo "47-qtractor-clap: the scanner listed" >&2
    echo "${listed:-nothing}" >&2
    echo "for $file, not" >&2
    echo "$want" >&2
    cat "$tmp/scan.err" >&2
    exit 1
  fi
  echo "47-qtractor-clap: $listed"
done
