#!/usr/bin/env bash
# Fails unless the VST 3 module exports exactly its factory and its entry and exit calls.
set -euo pipefail
exports=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtDdBbRrVvWwi]$/ { print $3 }' | sort | tr '\n' ' ')
if [ "$exports" != "GetPluginFactory ModuleEntry ModuleExit " ]; then
  echo "unexpected exports of $1: $exports" >&2
  exit 1
fi
