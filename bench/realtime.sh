#!/usr/bin/env bash
# The plug-in in real time as each format's host plays it (bench/realtime/RtBench.cpp): runs the
# built vd_rt_bench and prints its table. Builds nothing: build the benchmark first
# (cmake --build --preset default --target vd_rt_bench). Without a display it runs under
# xvfb-run when that exists, so that the editor actions run too; otherwise they are skipped.
#
#   bench/realtime.sh [--build DIR] [vd_rt_bench options: --format, --rate, --frames, --action,
#                     --seconds, --quick, --full]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/default"
if [ "${1:-}" = "--build" ]; then
  build="${2:?--build needs a value}"
  shift 2
fi
bench="$build/bench/vd_rt_bench"
if [ ! -x "$bench" ]; then
  echo "realtime: no $bench; build it first: cmake --build --preset default --target vd_rt_bench" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$bench" "$@"
fi
exec "$bench" "$@"
