#!/usr/bin/env bash
# Builds the release files from this checkout into dist/:
#   varno-durnel_<version>_amd64.deb     the Debian package (cpack, dependencies by dpkg-shlibdeps)
#   VarnoDurnel-<version>-win.zip        both Windows DLLs (and VST 3 bundles and CLAP files when
#                                        built), read-me
#   VarnoDurnel-<version>-win-setup.exe  the Windows installer (makensis)
#   varno-render.1, vd-screenshot.1      the manual pages
#   SHA256SUMS                           the sums of all of them
# Installs what is missing first (scripts/setup.sh, packaging/deps.txt, the Windows cross
# compilers). The files carry the time of the last commit, not the time of the build, so two
# runs give the same bytes. lintian checks the package; an error fails the run.
#
# VD_PACKAGE_BUILD: folder of the release builds (default build/, presets release*)
# VD_DIST: where the files go (default dist/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
builds="${VD_PACKAGE_BUILD:-$root/build}"
dist="${VD_DIST:-$root/dist}"
jobs="${VD_JOBS:-$(nproc)}"
step() { echo "-- package: $*"; }

umask 022
export LC_ALL=C TZ=UTC
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH

step "installing what is missing"
scripts/setup.sh
scripts/setup.sh packaging/deps.txt
scripts/windows/install-deps.sh

step "building the Linux release (preset release)"
cmake --preset release -B "$builds/release" >/dev/null
cmake --build "$builds/release" -j "$jobs"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$builds/release/CMakeCache.txt")"
[ -n "$version" ] || { echo "package: no project version in $builds/release" >&2; exit 1; }
short="${version%.*}"
for preset in win32 win64; do
  step "building the $preset release (preset release-$preset)"
  timeout 1200 scripts/windows/build-deps.sh "$preset"
  cmake --preset "release-$preset" -B "$builds/release-$preset" >/dev/null
  timeout 1800 cmake --build "$builds/release-$preset" -j "$jobs"
done

rm -rf "$dist"
mkdir -p "$dist"
stage="$builds/release/stage"
rm -rf "$stage"
mkdir -p "$stage"

step "the Debian package"
rm -rf "$builds/release/dist"
(cd "$builds/release" && cpack -G DEB >/dev/null)
deb="varno-durnel_${version}_amd64.deb"
# CPack adds ldconfig calls as postinst and postrm for any shared object below /usr/lib. The
# plug-in in /usr/lib/vst is nothing for ldconfig, and a postrm would keep the package in the
# "config-files" state after dpkg -r. The package is packed again without the two scripts
# (dpkg-deb sorts the entries and takes its times from SOURCE_DATE_EPOCH).
unpacked="$stage/deb"
dpkg-deb -R "$builds/release/dist/$deb" "$unpacked"
rm -f "$unpacked/DEBIAN/postinst" "$unpacked/DEBIAN/postrm"
# The stripped binaries still carry the compiler's .comment note, which nothing reads; it goes as
# Debian's own packages drop it, and the sums are taken again.
while IFS= read -r -d '' f; do
  # (The magic is compared as bytes: a file whose first bytes hold a NUL, a gzipped manual page,
  # never reaches the shell's own string.)
  if head -c 4 "$f" | cmp -s - <(printf '\177ELF'); then objcopy --remove-section=.comment "$f"; fi
done < <(find "$unpacked/usr" -type f -print0)
(cd "$unpacked" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
find "$unpacked" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz -b "$unpacked" "$dist/$deb" >/dev/null
rm -rf "$unpacked"
contents="$(dpkg-deb -c "$dist/$deb")"
# The factory presets must be in the package too.
for f in "usr/share/vst3/presets/VARNO AUDIO/VARNO DURNEL/Pick Growl.vstpreset" \
    "usr/share/varno-durnel/presets/Pick Growl.fxp" "usr/lib/lv2/varno-durnel.lv2/factory-presets.ttl" \
    "usr/lib/clap/varno-durnel.clap"; do
  grep -qF " ./$f" <<<"$contents" || { echo "package: $deb lacks /$f" >&2; exit 1; }
done
# Bundles of the formats the build has must be in the package.
for format in lv2 vst3; do
  if grep -rqs "CMAKE_INSTALL_COMPONENT STREQUAL \"$format\"" --include=cmake_install.cmake "$builds/release"; then
    grep -q " \./usr/lib/$format/[^/]*\.$format/$" <<<"$contents" ||
      { echo "package: the build has $format bundles but $deb has none in /usr/lib/$format" >&2; exit 1; }
  fi
done
step "lintian"
lintian --fail-on error --display-info "$dist/$deb" | tee "$stage/lintian.txt"

step "the Windows files"
win="$stage/VarnoDurnel-$version-win"
mkdir -p "$win"
for preset in win32 win64; do
  cmake --install "$builds/release-$preset" --strip --component vst --prefix "$stage/$preset" >/dev/null
  cp "$stage/$preset"/VarnoDurnel*.dll "$win/"
done
# The factory presets, written by the Linux build (the same bytes for every platform).
mkdir -p "$win/Presets/VST3" "$win/Presets/VST2"
cp "$builds/release/presets/vst3/"*.vstpreset "$win/Presets/VST3/"
cp "$builds/release/presets/fxp/"*.fxp "$win/Presets/VST2/"
# VST 3 bundles, when the Windows builds make them: 64-bit ones for the common VST 3 folder
# of 64-bit hosts, 32-bit ones for that of 32-bit hosts.
bundles="$stage/bundles.nsh"
: >"$bundles"
removal=()
vst3_lines=""
clap_found=0
for preset in win64 win32; do
  grep -rqs 'CMAKE_INSTALL_COMPONENT STREQUAL "vst3"' --include=cmake_install.cmake \
    "$builds/release-$preset" || continue
  cmake --install "$builds/release-$preset" --strip --component vst3 --prefix "$stage/$preset-vst3" >/dev/null
  if [ "$preset" = win64 ]; then
    folder='$COMMONFILES64\VST3' shown='C:\Program Files\Common Files\VST3' sub=VST3
  else
    folder='$COMMONFILES32\VST3' shown='C:\Program Files (x86)\Common Files\VST3' sub=VST3-32bit
  fi
  mapfile -t found < <(find "$stage/$preset-vst3" -type d -name '*.vst3' -prune | sort)
  ((${#found[@]})) || continue
  mkdir -p "$win/$sub"
  {
    echo "Section \"VST 3 plug-in ($preset)\""
    echo "  SetOutPath \"$folder\""
    for b in "${found[@]}"; do
      cp -r "$b" "$win/$sub/"
      echo "  File /r \"\${STAGE}\\$sub\\$(basename "$b")\""
    done
    echo "SectionEnd"
  } >>"$bundles"
  for b in "${found[@]}"; do removal+=("  RMDir /r \"$folder\\$(basename "$b")\""); done
  removal+=("  RMDir \"$folder\"")
  vst3_lines+="$(printf '  %-21s VST 3 bundles, for %s' "$sub\\" "$shown")"$'\n'
done
# The CLAP files likewise: the 64-bit one for the common CLAP folder of 64-bit hosts, the 32-bit
# one for that of 32-bit hosts (the same name, so each in a folder of its own in the zip).
for preset in win64 win32; do
  grep -rqs 'CMAKE_INSTALL_COMPONENT STREQUAL "clap"' --include=cmake_install.cmake \
    "$builds/release-$preset" || continue
  cmake --install "$builds/release-$preset" --strip --component clap --prefix "$stage/$preset-clap" >/dev/null
  if [ "$preset" = win64 ]; then
    folder='$COMMONFILES64\CLAP' shown='C:\Program Files\Common Files\CLAP' sub=CLAP
  else
    folder='$COMMONFILES32\CLAP' shown='C:\Program Files (x86)\Common Files\CLAP' sub=CLAP-32bit
  fi
  [ -f "$stage/$preset-clap/CLAP/VarnoDurnel.clap" ] || continue
  mkdir -p "$win/$sub"
  cp "$stage/$preset-clap/CLAP/VarnoDurnel.clap" "$win/$sub/"
  {
    echo "Section \"CLAP plug-in ($preset)\""
    echo "  SetOutPath \"$folder\""
    echo "  File \"\${STAGE}\\$sub\\VarnoDurnel.clap\""
    echo "SectionEnd"
  } >>"$bundles"
  removal+=("  Delete \"$folder\\VarnoDurnel.clap\"" "  RMDir \"$folder\"")
  vst3_lines+="$(printf '  %-21s the CLAP plug-in, for %s' "$sub\\" "$shown")"$'\n'
  clap_found=1
done
{
  echo '!macro RemoveBundles'
  for line in "${removal[@]}"; do echo "$line"; done
  echo '!macroend'
} >>"$bundles"
howto=""
grep -q 'VST 3 bundles' <<<"$vst3_lines" && howto="Copy the VST 3 bundles into the common VST 3 folder."
((clap_found)) && howto="${howto:+$howto }Copy the CLAP file into the common CLAP folder."
sed -e "s/@VERSION@/$version/g" -e "s/@SHORT@/$short/g" -e "/@VST3_HOWTO@/{s//$howto/;/^$/d}" \
    packaging/windows/README.txt |
  VST3_LINES="$vst3_lines" awk '/@VST3_LINES@/ { printf "%s", ENVIRON["VST3_LINES"]; next } { print }' |
  sed 's/$/\r/' >"$win/README.txt"
sed 's/$/\r/' LICENSE >"$win/LICENSE.txt"
find "$win" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

zip="VarnoDurnel-$version-win.zip"
(cd "$stage" && find "$(basename "$win")" | sort | zip -X -D -q -9 "$dist/$zip" -@)

step "the Windows installer"
cp "$bundles" "$win/bundles.nsh"
touch -d "@$SOURCE_DATE_EPOCH" "$win/bundles.nsh"
setup="VarnoDurnel-$version-win-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$win" -DOUTFILE="$dist/$setup" \
  packaging/windows/VarnoDurnel.nsi
rm "$win/bundles.nsh"

cp docs/man/varno-render.1 docs/man/vd-screenshot.1 "$dist/"
(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort | xargs sha256sum >SHA256SUMS)
find "$dist" -type f -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
step "written to $dist"
cat "$dist/SHA256SUMS"
