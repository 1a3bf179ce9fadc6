#!/usr/bin/env bash
# The release files as a user gets them: scripts/package.sh builds them; the Debian package is
# installed with dpkg -i, its varno-render renders a file with the plug-in it finds in
# /usr/lib/vst, the lilv tools find the LV2 bundle in /usr/lib/lv2, the VST 3 bundle is in
# /usr/lib/vst3, its manual page renders, and dpkg -r leaves nothing behind. Under Wine the
# installer runs silently, puts the DLLs where it records them and the VST 3 bundles into the
# common VST 3 folders, the Windows test host passes its identity and render checks against the
# installed 32-bit DLL, and the uninstaller removes every file and key. A second package.sh run
# in other build folders gives the same SHA256SUMS. Alone: scripts/test.sh package
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
jobs="${VD_JOBS:-$(nproc)}"
step() { echo "-- package stage: $*"; }
fail() { echo "package stage: $*" >&2; exit 1; }
work="$root/build/package-check"
rm -rf "$work"
mkdir -p "$work"

step "scripts/package.sh"
VD_DIST="$work/dist" scripts/package.sh
dist="$work/dist"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)"
deb="$dist/varno-durnel_${version}_amd64.deb"
for f in "$deb" "$dist/VarnoDurnel-$version-win.zip" "$dist/VarnoDurnel-$version-win-setup.exe" \
         "$dist/varno-render.1" "$dist/vd-screenshot.1" "$dist/SHA256SUMS"; do
  [ -s "$f" ] || fail "$f is missing"
done
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
[ "$(wc -l <"$dist/SHA256SUMS")" -eq 5 ] || fail "SHA256SUMS does not cover the five files"

# dpkg, waiting while another dpkg or apt holds its lock.
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
dpkg_run() {
  local out
  for _ in $(seq 180); do
    if out="$($sudo dpkg "$@" 2>&1)"; then echo "$out"; return 0; fi
    grep -q 'lock' <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 5
  done
  echo "$out" >&2
  return 1
}

step "dpkg -i"
if dpkg-query -W -f='${Status}' varno-durnel 2>/dev/null | grep -q 'installed'; then
  fail "varno-durnel is installed on this machine already"
fi
mapfile -t entries < <(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's/^\.//; s/\/$//' | grep -v '^$')
absent=()
for e in "${entries[@]}"; do [ -e "$e" ] || absent+=("$e"); done
dpkg_run -i "$deb"
removed=0
remove() { ((removed)) || { removed=1; dpkg_run -r varno-durnel >/dev/null 2>&1 || true; }; }
trap remove EXIT
lv2=/usr/lib/lv2/varno-durnel.lv2
vst3=/usr/lib/vst3/varno-durnel.vst3
binaries=(/usr/bin/varno-render /usr/bin/vd-screenshot /usr/lib/vst/varno-durnel.so
          "$lv2/varno-durnel.so" "$lv2/varno-durnel-ui.so" "$vst3/Contents/x86_64-linux/varno-durnel.so")
for f in "${binaries[@]}" "$lv2/manifest.ttl" "$lv2/varno-durnel.ttl" "$lv2/varno-durnel-stereo.ttl" \
         "$lv2/presets.ttl" \
         /usr/share/man/man1/varno-render.1.gz /usr/share/doc/varno-durnel/copyright; do
  [ -f "$f" ] || fail "$f is not installed"
done
for f in "${binaries[@]}"; do
  readelf -S -W "$f" | grep -Eq '\.(symtab|debug_info)' && fail "$f is not stripped"
done
nm -D --defined-only "$vst3/Contents/x86_64-linux/varno-durnel.so" | grep -qw GetPluginFactory ||
  fail "the installed VST 3 binary exports no GetPluginFactory"

step "the LV2 bundle in /usr/lib/lv2, as the lilv tools see it"
uri=http://www.varnoaudio.com/plugins/varno-durnel
bare() { env -i PATH=/usr/bin:/bin HOME="$work/home" "$@"; }
mkdir -p "$work/home"
bare lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
bare lv2info "$uri" >"$work/lv2info.txt" || fail "lv2info does not know $uri"
grep -q "Bundle: *file://$lv2/\$" "$work/lv2info.txt" || fail "lv2info names another bundle than $lv2"
grep -q "Binary: *file://$lv2/varno-durnel.so\$" "$work/lv2info.txt" || fail "lv2info names no binary in $lv2"
grep -q 'Name: *VARNO DURNEL' "$work/lv2info.txt" || fail "lv2info shows no plug-in name"
[ "$(grep -c '^[[:space:]]*Port [0-9]*:' "$work/lv2info.txt")" -ge 12 ] || fail "lv2info lists too few ports"

step "the installed varno-render, with the plug-in from /usr/lib/vst"
cmake --build build/release -j "$jobs" --target bassclip >/dev/null
build/release/tools/bassclip/bassclip "$work/di.wav" >/dev/null
# A bare environment: no $VST_PATH, a home without ~/.vst, nothing but the installed files.
env -i PATH=/usr/bin:/bin HOME="$work/home" varno-render "$work/di.wav" "$work/found.wav" \
  --drive 8 | tee "$work/render.log"
grep -q "found.wav: .* s, peak -[0-9.]* dBFS, RMS -[0-9.]* dBFS" "$work/render.log" ||
  fail "the render printed no level"
env -i PATH=/usr/bin:/bin HOME="$work/home" varno-render "$work/di.wav" "$work/given.wav" \
  --drive 8 --plugin /usr/lib/vst/varno-durnel.so >/dev/null
cmp "$work/found.wav" "$work/given.wav" || fail "the render differs from one with --plugin /usr/lib/vst/varno-durnel.so"
cmp -s "$work/di.wav" "$work/found.wav" && fail "the render equals its input"
env -i PATH=/usr/bin:/bin HOME="$work/home" varno-render --version | grep -qF "$version" ||
  fail "varno-render --version does not say $version"

step "man varno-render"
[ "$(man -w varno-render)" = /usr/share/man/man1/varno-render.1.gz ] || fail "man finds no varno-render page"
MANWIDTH=80 man --warnings varno-render >"$work/man.txt" 2>"$work/man.err"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man varno-render warns"; }
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS EXAMPLES "EXIT STATUS" FILES; do
  grep -q "^$heading" "$work/man.txt" || fail "man varno-render has no $heading section"
done
MANWIDTH=80 man --warnings vd-screenshot 2>&1 >/dev/null | { ! grep .; } || fail "man vd-screenshot warns"

step "dpkg -r"
dpkg_run -r varno-durnel
removed=1
status="$(dpkg-query -W -f='${Status}' varno-durnel 2>/dev/null || true)"
[ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] || fail "dpkg still lists varno-durnel: $status"
left=()
for e in "${absent[@]}"; do [ -e "$e" ] && left+=("$e"); done
((${#left[@]} == 0)) || fail "dpkg -r left ${left[*]}"
for bundle in "$lv2" "$vst3"; do [ ! -e "$bundle" ] || fail "dpkg -r left $bundle"; done
bare lv2ls | grep -qxF "$uri" && fail "lv2ls still lists $uri"

step "the Windows installer under Wine"
scripts/windows/build-deps.sh win32
cmake --preset win32 >/dev/null
timeout 1800 cmake --build --preset win32 -j "$jobs" --target vd_win_host
cmake --preset default >/dev/null
timeout 1800 cmake --build --preset default -j "$jobs" --target varno_durnel_vst vd_write_reference
reference="$work/linux-reference.bin"
build/default/tests/windows/vd_write_reference "$reference"
. scripts/windows/wine-session.sh "$work/wineprefix"
drive="$WINEPREFIX/drive_c"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VARNO DURNEL'
# Everything but the temporary folders, before and after.
snapshot() { (cd "$drive" && find . -path '*/[Tt]emp' -prune -o -print | sort); }
snapshot >"$work/before.txt"

timeout 300 wine "$dist/VarnoDurnel-$version-win-setup.exe" /S
timeout 120 wineserver -w
folder() {
  timeout 60 wine reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_SZ *//p"
}
vst32="$(folder Vst2Folder32)"
vst64="$(folder Vst2Folder64)"
[ "$vst32" = 'C:\Program Files (x86)\Steinberg\VstPlugins' ] || fail "the 32-bit folder is '$vst32'"
[ "$vst64" = 'C:\Program Files\Steinberg\VstPlugins' ] || fail "the 64-bit folder is '$vst64'"
dll32="$(winepath -u "$vst32\\VarnoDurnel.dll")"
dll64="$(winepath -u "$vst64\\VarnoDurnel-x64.dll")"
unzip -q -o "$dist/VarnoDurnel-$version-win.zip" -d "$work/zip"
cmp "$dll32" "$work/zip/VarnoDurnel-$version-win/VarnoDurnel.dll" || fail "the installed 32-bit DLL is not the zip's"
cmp "$dll64" "$work/zip/VarnoDurnel-$version-win/VarnoDurnel-x64.dll" || fail "the installed 64-bit DLL is not the zip's"
for dll in "$dll32" "$dll64"; do
  strings -el "$dll" | grep -qx "$version" || fail "$(basename "$dll") carries no version $version"
done
# The VST 3 bundles: the 64-bit one in the common VST 3 folder, the 32-bit one in that of
# 32-bit programs, each as the zip has it.
vst3_64="$(winepath -u 'C:\Program Files\Common Files\VST3\varno-durnel.vst3')"
vst3_32="$(winepath -u 'C:\Program Files (x86)\Common Files\VST3\varno-durnel.vst3')"
zipped="$work/zip/VarnoDurnel-$version-win"
check_bundle() { # installed bundle, its folder in the zip, architecture folder
  local binary="$1/Contents/$3/varno-durnel.vst3"
  [ -f "$binary" ] || fail "the installer put no $binary"
  cmp "$binary" "$zipped/$2/varno-durnel.vst3/Contents/$3/varno-durnel.vst3" ||
    fail "$binary is not the zip's"
}
check_bundle "$vst3_64" VST3 x86_64-win
check_bundle "$vst3_32" VST3-32bit x86-win
uninstaller="C:\\Program Files\\VARNO AUDIO\\VARNO DURNEL\\uninstall.exe"
[ -f "$(winepath -u "$uninstaller")" ] || fail "no uninstaller"

host="build/win32/tests/windows/vd_win_host.exe"
checks='VstIdentity.*:WindowsBuild.FixedSignalMatchesTheLinuxBuild'
# The host loads the DLL VD_PLUGIN names: a missing one must fail it.
if VD_PLUGIN='C:\no\such.dll' VD_REFERENCE="$(winepath -w "$reference")" \
   timeout 300 wine "$host" --gtest_filter="$checks" >/dev/null 2>&1; then
  fail "the test host passed without a plug-in"
fi
VD_PLUGIN="$vst32\\VarnoDurnel.dll" VD_REFERENCE="$(winepath -w "$reference")" \
  timeout 600 wine "$host" --gtest_color=no --gtest_filter="$checks"

timeout 300 wine "$uninstaller" /S
timeout 120 wineserver -w
timeout 60 wine reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the uninstall key is still there"
snapshot >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "the uninstaller left files behind"
for bundle in "$vst3_64" "$vst3_32"; do [ ! -e "$bundle" ] || fail "the uninstaller left $bundle"; done
wine_session_end
trap remove EXIT

step "a second package.sh run in other build folders"
VD_PACKAGE_BUILD="$work/again" VD_DIST="$work/dist-again" scripts/package.sh >/dev/null
diff "$dist/SHA256SUMS" "$work/dist-again/SHA256SUMS" || fail "the second run gave other files"
rm -rf "$work/again"
step "passed"
