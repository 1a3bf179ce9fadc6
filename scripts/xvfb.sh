# A virtual X server for a test stage; source this file, then call start_xvfb LOG.
#
# The server picks a free display number itself and writes it to fd 3 once it accepts
# connections (-displayfd): two stages on one machine never pick the same number, and no client
# starts before the server is ready. -noreset: by default an X server resets whenever its last
# client leaves, which in a test stage is between every two test processes; a client that
# connects while the server resets is dropped, and a loaded machine turns that into "cannot
# connect to the X server" in the next test's set-up.
#
# start_xvfb LOG: starts Xvfb with its output in LOG, waits until it is ready, exports DISPLAY
# and sets xvfb_pid. The caller stops it (kill "$xvfb_pid") in its own exit trap.
# xvfb_gone: true, after printing the server's log, when the server has exited.

xvfb_pid=""
xvfb_log=""

xvfb_gone() {
  [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null && return 1
  echo "Xvfb exited; its log ($xvfb_log):" >&2
  cat "$xvfb_log" >&2
}

start_xvfb() {
  xvfb_log="$1"
  local numberfile screen=""
  numberfile="$(mktemp)"
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$numberfile" \
    >"$xvfb_log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 300); do
    IFS= read -r screen <"$numberfile" && [ -n "$screen" ] && break
    screen=""
    if xvfb_gone; then
      rm -f "$numberfile"
      return 1
    fi
    sleep 0.1
  done
  rm -f "$numberfile"
  if [ -z "$screen" ]; then
    echo "Xvfb did not report a display within 30 s" >&2
    return 1
  fi
  export DISPLAY=":$screen"
}
