#!/usr/bin/env bash
# The Windows plug-in: cross-builds the 32-bit and 64-bit DLLs, VST 3 bundles and CLAP files with
# mingw-w64, checks what each DLL exports, imports and carries, and runs the Windows test hosts
# under Wine (with Xvfb for the editor window) against each DLL, bundle and CLAP file, comparing
# their render of the fixed signal with the Linux build's, bit for bit. Alone:
# scripts/test.sh windows
#
# VD_LINUX_BUILD: the Linux build folder that writes the reference (default build/default).
# (The Wine session sets the stage's exit trap itself.)
. "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" windows

step "installing the cross compilers, Wine and Xvfb when missing"
scripts/windows/install-deps.sh

for preset in win32 win64; do
  step "libraries for $preset"
  timeout 1200 scripts/windows/build-deps.sh "$preset"
  step "building $preset"
  cmake --preset "$preset" >/dev/null
  timeout 1800 cmake --build --preset "$preset" -j "$jobs"
done

dll32="$root/build/win32/plugin/win/VarnoDurnel.dll"
dll64="$root/build/win64/plugin/win/VarnoDurnel-x64.dll"
host32="$root/build/win32/tests/windows/vd_win_host.exe"
host64="$root/build/win64/tests/windows/vd_win_host.exe"
bundle32="$root/build/win32/varno-durnel.vst3"
bundle64="$root/build/win64/varno-durnel.vst3"
vst3host32="$root/build/win32/tests/vst3/vd_win_vst3_host.exe"
vst3host64="$root/build/win64/tests/vst3/vd_win_vst3_host.exe"
clap32="$root/build/win32/plugin/clap/VarnoDurnel.clap"
clap64="$root/build/win64/plugin/clap/VarnoDurnel.clap"
claphost32="$root/build/win32/tests/clap/vd_win_clap_host.exe"
claphost64="$root/build/win64/tests/clap/vd_win_clap_host.exe"

# What a Windows host sees of the file, without running it.
check_pe() {
  local dll="$1" format="$2" magic="$3" expected="${4:-VSTPluginMain main }" dump
  dump="$(objdump -p "$dll")"
  grep -q "file format $format" <<<"$dump" || { echo "$dll: not $format" >&2; return 1; }
  grep -Eq "^Magic[[:space:]]+$magic" <<<"$dump" || { echo "$dll: optional header is not $magic" >&2; return 1; }
  local exports
  exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort | tr '\n' ' ')"
  [ "$exports" = "$expected" ] || { echo "$dll exports: $exports" >&2; return 1; }
  local imports allowed='^(KERNEL32|USER32|GDI32|msvcrt|ADVAPI32|ntdll)\.dll$'
  imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")"
  while read -r name; do
    grep -Eqi "$allowed" <<<"$name" || { echo "$dll imports $name, not a system DLL" >&2; return 1; }
  done <<<"$imports"
  # Six "PNG" resources, IDs 100 to 105 (0x64 to 0x69).
  local ids
  ids="$(sed -n '/rsrc Resource Directory/,$p' <<<"$dump" |
         awk '/^[0-9a-f]+   Entry: name: .*: PNG,/ {png=1; next} /^[0-9a-f]+   Entry:/ {png=0}
              png && /^[0-9a-f]+     Entry: ID: / {print $4}' | tr -d ',' | tr '\n' ' ')"
  # 100 to 108 at 100 %, 150 to 158 at 150 %, 200 to 208 at 200 %.
  local want=""
  for base in 100 150 200; do
    for i in 0 1 2 3 4 5 6 7 8; do want+="$(printf '0x%06x ' $((base + i)))"; done
  done
  [ "$ids" = "$want" ] ||
    { echo "$dll PNG resources: '$ids'" >&2; return 1; }
  echo "$(basename "$dll"): $format, exports $expected, imports $(paste -sd ' ' <<<"$imports"), PNG resources 100-108, 150-158, 200-208"
}
step "checking the DLL files"
check_pe "$dll32" pei-i386 "010b"
check_pe "$dll64" pei-x86-64 "020b"
check_pe "$bundle32/Contents/x86-win/varno-durnel.vst3" pei-i386 "010b" "ExitDll GetPluginFactory InitDll "
check_pe "$bundle64/Contents/x86_64-win/varno-durnel.vst3" pei-x86-64 "020b" "ExitDll GetPluginFactory InitDll "
check_pe "$clap32" pei-i386 "010b" "clap_entry "
check_pe "$clap64" pei-x86-64 "020b" "clap_entry "

step "the Linux reference render"
linux="${VD_LINUX_BUILD:-$root/build/default}"
if [ "$linux" = "$root/build/default" ]; then
  cmake --preset default >/dev/null
else
  cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_BUILD_BENCH=OFF >/dev/null
fi
timeout 1800 cmake --build "$linux" -j "$jobs" --target varno_durnel_vst vd_write_reference
reference="$root/build/win32/linux-reference.bin"
timeout 300 "$linux/tests/windows/vd_write_reference" "$reference"

step "starting Xvfb and Wine"
. scripts/windows/wine-session.sh "$root/build/win32/wineprefix"

run_host() {
  local host="$1" dll="$2" name="$3"
  step "the Windows test host against $(basename "$dll") under Wine"
  VD_PLUGIN="$(winepath -w "$dll")" VD_REFERENCE="$(winepath -w "$reference")" \
  VD_CAPTURE_DIR="$(winepath -w "$root/build/$name")" \
    timeout 600 wine "$host" --gtest_color=no
}
run_host "$host32" "$dll32" win32
run_host "$host64" "$dll64" win64
run_vst3_host() {
  local host="$1" bundle="$2"
  step "the Windows VST 3 test host against $(basename "$(dirname "$bundle")")/$(basename "$bundle") under Wine"
  VD_VST3_BUNDLE="$(winepath -w "$bundle")" VD_REFERENCE="$(winepath -w "$reference")" \
    timeout 600 wine "$host" --gtest_color=no
}
run_vst3_host "$vst3host32" "$bundle32"
run_vst3_host "$vst3host64" "$bundle64"
run_clap_host() {
  local host="$1" file="$2"
  step "the Windows CLAP test host against $(basename "$(dirname "$(dirname "$(dirname "$file")")")")/$(basename "$file") under Wine"
  VD_REFERENCE="$(winepath -w "$reference")" timeout 600 wine "$host" --gtest_color=no
}
run_clap_host "$claphost32" "$clap32"
run_clap_host "$claphost64" "$clap64"
step "passed"
