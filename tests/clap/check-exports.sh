#!/usr/bin/env bash
# Fails unless the CLAP module exports exactly its entry record, as a data symbol.
set -euo pipefail
exports=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtDdBbRrVvWwi]$/ { print $2 " " $3 }' | sort | tr '\n' ' ')
if [ "$exports" != "D clap_entry " ] && [ "$exports" != "R clap_entry " ]; then
  echo "unexpected exports of $1: $exports" >&2
  exit 1
fi
