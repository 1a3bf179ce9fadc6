#!/usr/bin/env bash
# The README's first command: the demo runs through and writes every file it names.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" demo
work_folder out
work_folder logs
log="$logs/demo.log"
"$root/scripts/demo.sh" "$out" | tee "$log"
for f in di-bass.wav render-default.wav render-hot.wav response-default.svg response-hot.svg \
         transfer-default.svg transfer-hot.svg \
         default.fxp hot.fxp; do
  [ -s "$out/$f" ] || { echo "demo: $out/$f is missing"; exit 1; }
  grep -qF "$out/$f" "$log" || { echo "demo: $out/$f is not in its report"; exit 1; }
done
grep -q "render-hot.wav .*peak -\?[0-9.]* dBFS, RMS -\?[0-9.]* dBFS" "$log"
echo "demo: every file written and reported"
