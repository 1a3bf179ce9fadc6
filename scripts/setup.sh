#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
# The lists live in scripts/deps/*.txt, one per area of the project. With no argument every list
# is installed (what the tests need); arguments name lists, e.g. `setup.sh demo`.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

lists=()
if [ $# -eq 0 ]; then
  lists=("$here"/deps/*.txt)
else
  for name in "$@"; do
    [ -f "$here/deps/$name.txt" ] || { echo "setup: no package list scripts/deps/$name.txt" >&2; exit 2; }
    lists+=("$here/deps/$name.txt")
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
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
