# Sourced by the stages that run Windows programs: starts Xvfb on a free display (scripts/xvfb.sh)
# and prepares a Wine prefix (64-bit, with its 32-bit side), stopping both when the sourcing
# shell exits.
#   . scripts/windows/wine-session.sh PREFIX-FOLDER
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
. "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
wine_session_end() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap wine_session_end EXIT
mkdir -p "$WINEPREFIX"
start_xvfb "$WINEPREFIX.xvfb.log" || { echo "wine: could not start Xvfb" >&2; exit 1; }
timeout 300 wineboot -i >/dev/null 2>&1
