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
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
