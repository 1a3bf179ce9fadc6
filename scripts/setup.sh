#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
# The lists live in scripts/deps/*.txt, one per area of the project. With no argument every list
# there is installed (what the tests need); arguments name lists instead, either by name
# (`setup.sh demo` for scripts/deps/demo.txt) or as a file (`setup.sh packaging/deps.txt`).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lists=()
if [ $# -eq 0 ]; then
  lists=("$here"/deps/*.txt)
else
  for name in "$@"; do
    if [ -f "$name" ]; then
      lists+=("$name")
    elif [ -f "$here/deps/$name.txt" ]; then
      lists+=("$here/deps/$name.txt")
    else
      echo "setup: no package list $name (nor scripts/deps/$name.txt)" >&2
      exit 2
    fi
  done
fi
mapfile -t wanted < <(cat "${lists[@]}" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Another apt (an unattended upgrade, a second terminal) may hold the package lock: apt waits
  # for it up to the timeout instead of failing at once.
  lock_wait="${VD_APT_LOCK_TIMEOUT:-900}"
  echo "setup: waiting up to ${lock_wait} s for the package lock if another apt holds it"
  apt=(apt-get -o "DPkg::Lock::Timeout=$lock_wait")
  $sudo "${apt[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
