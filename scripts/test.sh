#!/usr/bin/env bash
# Sets everything up and runs every test stage: scripts/test.d/*.sh, in name order.
# Run one stage alone with: scripts/test.sh <stage-name-part>, e.g. scripts/test.sh sanitizers
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
export VD_JOBS="${VD_JOBS:-$(nproc)}"
for stage in "$root"/scripts/test.d/*.sh; do
  name="$(basename "$stage" .sh)"
  if [ $# -gt 0 ] && [[ "$name" != *"$1"* ]]; then continue; fi
  echo "== stage $name"
  start=$(date +%s)
  bash "$stage"
  echo "== stage $name passed in $(( $(date +%s) - start )) s"
done
echo "== all test stages passed"
