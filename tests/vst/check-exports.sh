#!/usr/bin/env bash
# Lists the functions and data a module exports and fails unless they are exactly
# VSTPluginMain and main.
set -euo pipefail
exports=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtDdBbRrVvWwi]$/ { print $3 }' | sort | tr '\n' ' ')
if [ "$exports" != "VSTPluginMain main " ]; then
  echo "unexpected exports of $1: $exports" >&2
  exit 1
fi
