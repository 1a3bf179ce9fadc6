#!/usr/bin/env bash
# Installs what the Windows build and its Wine tests need, when it is missing: the i386
# architecture (for wine32), Debian's deb-src entries (for the libpng source package), the
# mingw-w64 cross compilers with the POSIX thread model, mingw zlib, Wine and Xvfb.
set -euo pipefail
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
# Another apt (an unattended upgrade, a second terminal) may hold the package lock: apt waits
# for it, as scripts/setup.sh does, and the time limits below leave room for that wait.
lock_wait="${VD_APT_LOCK_TIMEOUT:-900}"
apt=(apt-get -o "DPkg::Lock::Timeout=$lock_wait")

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

# deb-src entries for the suites the machine installs from, unless some are there already.
if ! grep -rqs '^\(Types:.*deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  . /etc/os-release
  $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME} ${VERSION_CODENAME}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
          wine wine32:i386 wine64 xvfb xauth cmake libgtest-dev)
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})) || ! apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Version:'; then
  need_update=1
fi
if ((need_update)); then
  echo "windows: apt-get update (waiting up to ${lock_wait} s for the package lock if another apt holds it)"
  timeout $((lock_wait + 600)) $sudo "${apt[@]}" update -qq
fi
if ((${#missing[@]})); then
  echo "windows: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive timeout $((lock_wait + 1200)) $sudo "${apt[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
