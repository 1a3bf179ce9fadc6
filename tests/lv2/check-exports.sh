#!/usr/bin/env bash
# Fails unless the functions and data module $1 exports are exactly the one symbol $2.
set -euo pipefail
exports=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtDdBbRrVvWwi]$/ { print $3 }' | sort | tr '\n' ' ')
if [ "$exports" != "$2 " ]; then
  echo "unexpected exports of $1: $exports" >&2
  exit 1
fi
