#!/usr/bin/env bash
# The README's commands run as written: every indented (or fenced) command block of README.md, in
# order, in one temporary folder that holds the input files the examples name, with the built
# programs on PATH. A block is skipped only when the nearest line above it is
#   <!-- readme-test: skip, REASON -->
# (blocks that install system-wide, need sox, Wine, the .deb or a second plug-in, take minutes,
# or show output or a synopsis rather than commands). A block that fails fails the stage.
# The package's shared files (the factory presets) are installed into the temporary folder, and
# the blocks read them there where they name /usr/share/varno-durnel.
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" readme
bin="${VD_BUILD_DIR:-$root/build/default}"
[ -f "$bin/CMakeCache.txt" ] || cmake --preset default >/dev/null
cmake --build "$bin" -j "$jobs" --target varno_durnel_vst varno-render vd_screenshot bassclip \
  varno_durnel_lv2_bundle vd_factory_presets >/dev/null

work_folder work
mkdir -p "$work/home" "$work/blocks" "$work/run/di"

# The README's blocks, one file each, named after the line they start on.
/usr/bin/python3 - "$root/README.md" "$work/blocks" <<'EOF'
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
out = sys.argv[2]
marker = re.compile(r"<!-- readme-test: skip, (\S.*\S) -->$")
i, n = 0, 0
def previous(i):
    j = i - 1
    while j >= 0 and not lines[j].strip():
        j -= 1
    return lines[j].strip() if j >= 0 else ""
while i < len(lines):
    line = lines[i]
    start = i
    if line.startswith("```"):
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        i += 1
    elif line.startswith("    ") and (i == 0 or not lines[i - 1].strip()):
        body = []
        while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
            body.append(lines[i][4:])
            i += 1
        while body and not body[-1].strip():
            body.pop()
    else:
        i += 1
        continue
    above = previous(start)
    if above.startswith("<!-- readme-test"):
        m = marker.match(above)
        if not m:
            sys.exit("readme: line %d: write the marker as <!-- readme-test: skip, REASON -->" % start)
        print("readme: line %d: skipped (%s)" % (start + 1, m.group(1)))
        continue
    n += 1
    with open("%s/%02d-line%d.sh" % (out, n, start + 1), "w", encoding="utf-8") as f:
        f.write("\n".join(body) + "\n")
if n < 2:
    sys.exit("readme: only %d command block(s) found to run" % n)
EOF

# The files the examples start from: the demo's DI clip in the containers they name, a batch of
# takes, a stereo stem.
cd "$work/run"
export HOME="$work/home" PATH="$bin/tools/render:$bin/tools/screenshot:$PATH"
# The LV2 bundle installed for this (temporary) user, as the README's LV2 section does it.
unset LV2_PATH
cmake --install "$bin" --component lv2 --prefix "$HOME" >/dev/null
cmake --install "$bin" --component presets --prefix "$work/usr" >/dev/null
sed -i "s|/usr/share/varno-durnel/|$work/usr/share/varno-durnel/|g" "$work"/blocks/*.sh
for f in bass-di.wav bass-di.flac bass.aiff di-bass.wav di/take-1.wav di/take-2.wav; do
  "$bin/tools/bassclip/bassclip" "$f" >/dev/null
done
varno-render -q bass-di.wav stem.wav

for block in "$work"/blocks/*.sh; do
  line="${block##*-line}"
  line="${line%.sh}"
  echo "readme: line $line:"
  sed 's/^/  $ /' "$block"
  if ! bash -euo pipefail "$block"; then
    echo "readme: the block at README.md line $line failed" >&2
    exit 1
  fi
done
echo "readme: every command block ran"
