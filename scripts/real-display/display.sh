# shellcheck shell=bash
# The X display of the real-display job: an Xvfb server on the first free
# display number from 90 upward and the openbox window manager on it.
# Sourced by scripts/test.d/real-display.sh; every process started here is
# remembered by PID and stopped by display_stop.

DISPLAY_XVFB_PID=""
DISPLAY_WM_PID=""
SCREEN_WIDTH=1280
SCREEN_HEIGHT=1024

# Waits until a command succeeds, polling every 0.1 s for at most $1 seconds.
# Answers whether it succeeded in time.
poll_until() {
  local seconds=$1
  shift
  local deadline=$((${EPOCHREALTIME/./} + seconds * 1000000))
  while true; do
    "$@" && return 0
    [ "${EPOCHREALTIME/./}" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Microseconds since the epoch.
now_us() { echo "${EPOCHREALTIME/./}"; }

display_answers() { xdpyinfo -display "$1" >/dev/null 2>&1; }
window_manager_runs() { xprop -display "$DISPLAY" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# Starts Xvfb (SCREEN_WIDTH x SCREEN_HEIGHT, 24 bits, no TCP) and openbox; exports DISPLAY.
# Logs go to folder $1.
display_start() {
  local logs=$1 number
  for number in $(seq 90 140); do
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    Xvfb ":$number" -screen 0 "${SCREEN_WIDTH}x${SCREEN_HEIGHT}x24" -nolisten tcp -noreset >"$logs/xvfb.log" 2>&1 &
    DISPLAY_XVFB_PID=$!
    if poll_until 10 display_answers ":$number"; then
      export DISPLAY=":$number"
      break
    fi
    # Another server took the number between the test and the start.
    kill "$DISPLAY_XVFB_PID" 2>/dev/null
    wait "$DISPLAY_XVFB_PID" 2>/dev/null
    DISPLAY_XVFB_PID=""
  done
  [ -n "$DISPLAY_XVFB_PID" ] || { echo "no free X display between :90 and :140" >&2; return 1; }
  openbox --sm-disable >"$logs/openbox.log" 2>&1 &
  DISPLAY_WM_PID=$!
  poll_until 10 window_manager_runs || { echo "openbox did not start on $DISPLAY" >&2; return 1; }
}

stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  poll_until 3 eval "! kill -0 $pid 2>/dev/null" || kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

display_stop() {
  stop_pid "$DISPLAY_WM_PID"
  stop_pid "$DISPLAY_XVFB_PID"
  DISPLAY_WM_PID=""
  DISPLAY_XVFB_PID=""
}
