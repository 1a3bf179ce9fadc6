#!/usr/bin/env bash
# Builds the libraries the Windows plug-in links statically, for one mingw-w64 target:
#   scripts/windows/build-deps.sh win32|win64
# into build/<preset>/deps/prefix (the toolchain file's VD_WIN_DEPS_PREFIX).
#
# - zlib: Debian's libz-mingw-w64-dev (static libz.a under /usr/<triple>).
# - libpng: Debian's own libpng1.6 source package, fetched with `apt-get source` (needs the
#   deb-src entries that scripts/windows/install-deps.sh adds); only the upstream tarball is
#   used. Every version that `apt-cache showsrc` lists is tried in turn, since an archive does
#   not always keep them all. The tarball is cached in the build tree.
# - GoogleTest: the sources Debian's libgtest-dev ships in /usr/src/googletest.
# Nothing is downloaded from anywhere but the Debian archive.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
preset="${1:?usage: build-deps.sh win32|win64}"
case "$preset" in
  win32) toolchain="$root/cmake/toolchains/mingw-i686.cmake" ;;
  win64) toolchain="$root/cmake/toolchains/mingw-x86_64.cmake" ;;
  *) echo "build-deps: unknown target '$preset'" >&2; exit 2 ;;
esac
deps="$root/build/$preset/deps"
prefix="$deps/prefix"
cache="$deps/src"
jobs="${VD_JOBS:-$(nproc)}"
mkdir -p "$cache" "$prefix"

stamp="$prefix/.built"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(sha256sum "$0" "$toolchain" | sha256sum)" ]; then
  echo "build-deps: $preset libraries are up to date"
  exit 0
fi

# libpng's upstream tarball from the Debian source package.
tarball="$(ls "$cache"/libpng1.6_*.orig.tar.* 2>/dev/null | head -n1 || true)"
if [ -z "$tarball" ]; then
  mapfile -t versions < <(apt-cache showsrc libpng1.6 | sed -n 's/^Version: //p')
  ((${#versions[@]})) || { echo "build-deps: no deb-src entry for libpng1.6 (run scripts/windows/install-deps.sh)" >&2; exit 1; }
  for v in "${versions[@]}"; do
    echo "build-deps: fetching libpng1.6 $v source"
    if (cd "$cache" && timeout 300 apt-get source --download-only -qq "libpng1.6=$v" >/dev/null 2>&1); then
      break
    fi
    echo "build-deps: libpng1.6 $v not available, trying the next version"
  done
  tarball="$(ls "$cache"/libpng1.6_*.orig.tar.* 2>/dev/null | head -n1 || true)"
  [ -n "$tarball" ] || { echo "build-deps: could not fetch any libpng1.6 source" >&2; exit 1; }
  rm -f "$cache"/*.dsc "$cache"/*.debian.tar.*
fi

rm -rf "$deps/libpng" "$deps/build-png" "$deps/build-gtest"
mkdir -p "$deps/libpng"
tar -xf "$tarball" -C "$deps/libpng" --strip-components=1

triple="$(sed -n 's/^set(VD_MINGW_TRIPLE \(.*\))$/\1/p' "$toolchain")"
cmake -S "$deps/libpng" -B "$deps/build-png" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DZLIB_INCLUDE_DIR="/usr/$triple/include" -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
  >"$deps/build-png.log" 2>&1 || { cat "$deps/build-png.log"; exit 1; }
cmake --build "$deps/build-png" -j "$jobs" >>"$deps/build-png.log" 2>&1 || { tail -50 "$deps/build-png.log"; exit 1; }
cmake --install "$deps/build-png" >>"$deps/build-png.log" 2>&1

# GoogleTest for the Windows test host.
cmake -S /usr/src/googletest -B "$deps/build-gtest" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
  >"$deps/build-gtest.log" 2>&1 || { cat "$deps/build-gtest.log"; exit 1; }
cmake --build "$deps/build-gtest" -j "$jobs" >>"$deps/build-gtest.log" 2>&1 || { tail -50 "$deps/build-gtest.log"; exit 1; }
cmake --install "$deps/build-gtest" >>"$deps/build-gtest.log" 2>&1

sha256sum "$0" "$toolchain" | sha256sum >"$stamp"
echo "build-deps: $preset libraries in $prefix"
