# Sourced by the stages that run Windows programs: starts Xvfb on a free display and prepares a
# Wine prefix (64-bit, with its 32-bit side), stopping both when the sourcing shell exits.
#   . scripts/windows/wine-session.sh PREFIX-FOLDER
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
wine_xvfb_pid=""
wine_session_end() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  [ -n "$wine_xvfb_pid" ] && kill "$wine_xvfb_pid" 2>/dev/null || true
}
trap wine_session_end EXIT
wine_display=""
for n in $(seq 91 120); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  wine_xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$wine_xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then wine_display=":$n"; break; fi
  wine_xvfb_pid=""
done
[ -n "$wine_display" ] || { echo "wine: could not start Xvfb" >&2; exit 1; }
export DISPLAY="$wine_display"
timeout 300 wineboot -i >/dev/null 2>&1
