# The steps the CI stages share; a stage sources it first:
#   . "$(dirname "${BASH_SOURCE[0]}")/../stage-lib.sh" NAME
# Afterwards the shell runs with set -euo pipefail in the repository's root ($root), $jobs is the
# build parallelism (VD_JOBS, else the machine's cores), and these are defined:
#   step TEXT...              "-- NAME: TEXT" on standard output
#   fail TEXT...              "NAME: TEXT" on standard error, exit 1
#   at_exit COMMAND           runs COMMAND (a string) when the stage exits, latest first
#   work_folder VAR           a new temporary folder in VAR, removed at exit
#   build PRESET [TARGET...]  configures PRESET and builds the targets (all when none)
#   sanitizer_options         the ASan, UBSan and TSan settings of the stages, unless set
#   stage_xvfb LOG            a virtual X server (scripts/xvfb.sh) for the stage, stopped at exit
#   ctest_all_run PRESET LOG ARGS...
#                             ctest --preset PRESET ARGS, its output also in LOG; its status
#                             when it fails, and a skipped test fails the stage (with a
#                             display, every test must run)
set -euo pipefail
stage_name="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VD_JOBS:-$(nproc)}"

step() { echo "-- $stage_name: $*"; }
fail() {
  echo "$stage_name: $*" >&2
  exit 1
}

stage_exit_actions=()
stage_run_exit_actions() {
  local action
  for action in "${stage_exit_actions[@]}"; do eval "$action" || true; done
}
trap stage_run_exit_actions EXIT
at_exit() { stage_exit_actions=("$1" "${stage_exit_actions[@]}"); }

work_folder() {
  local folder
  folder="$(mktemp -d)"
  at_exit "rm -rf '$folder'"
  printf -v "$1" '%s' "$folder"
}

build() {
  local preset="$1"
  shift
  cmake --preset "$preset" >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" -j "$jobs" --target "$@"
  else
    cmake --build --preset "$preset" -j "$jobs"
  fi
}

sanitizer_options() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
}

stage_xvfb() {
  . "$root/scripts/xvfb.sh"
  mkdir -p "$(dirname "$1")"
  start_xvfb "$1" || fail "could not start Xvfb"
  at_exit 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null'
}

ctest_all_run() {
  local preset="$1" log="$2"
  shift 2
  local status=0
  ctest --preset "$preset" "$@" --no-tests=error 2>&1 | tee "$log" || status=$?
  [ "$status" -eq 0 ] || return "$status"
  if grep -q "Skipped" "$log"; then fail "tests skipped under $preset"; fi
}
