# shellcheck shell=bash
# One scenario of the real-display job: a fresh demo installation, a fresh
# work center process on the job's X display, the user's keys and clicks
# through XTEST (xdotool without --window, so they go where the window
# system sends them), and after each step the checks: the process is alive,
# the windows it shows (kinds and count), a screenshot.
#
# Sourced into the subshell of one scenario, after display.sh. The caller
# sets SCENARIO, SHOTS (screenshot folder), WORK (the scenario's temporary
# folder), BUILD (the build folder) and TEMPLATE (a demo installation to copy
# the database from); a failed check writes its reason to $WORK/result and
# ends the subshell, whose EXIT trap stops the work center.

HOST_PID=""
STEP=0
PROGRAM_TITLE="品号认可制造商维护"

join_lines() { awk 'NR > 1 { printf "; " } { printf "%s", $0 } END { print "" }'; }

# Ends the scenario as failed with a reason (and those of earlier checks
# that let it go on).
fail() {
  { cat "$WORK/faults" 2>/dev/null; echo "$*"; } | join_lines >"$WORK/result"
  exit 1
}

# A fault that leaves the scenario able to go on: noted, and the scenario
# fails at its end.
fault() {
  note "FAULT: $*"
  echo "$*" >>"$WORK/faults"
}

# Ends the scenario as failed when any fault was noted.
check_faults() {
  [ -s "$WORK/faults" ] || return 0
  join_lines <"$WORK/faults" >"$WORK/result"
  exit 1
}

STARTED_US=$(now_us)
note() { printf '[%s %5.1fs] %s\n' "$SCENARIO" "$(( ($(now_us) - STARTED_US) / 100000 ))e-1" "$*" >>"$WORK/steps.log"; }

# A fresh demo installation in $WORK/demo: the settings, registry and
# program files laid out anew, the database copied from the template.
fresh_demo() {
  mkdir -p "$WORK/demo"
  cp "$TEMPLATE/demo.db" "$TEMPLATE/Language" "$WORK/demo/"
  bash deploy/make-demo.sh "$BUILD" "$WORK/demo" >/dev/null
  DB="$WORK/demo/demo.db"
}

rest_pointer() { xdotool mousemove $((SCREEN_WIDTH - 1)) $((SCREEN_HEIGHT - 1)); }

# Starts the work center on the demo installation, as a user starts it:
# no options, the installation found through the registry file.
start_host() {
  # The pointer rests in a corner, where it hovers over no control.
  rest_pointer
  (
    # shellcheck disable=SC1091
    source "$WORK/demo/demo.env"
    unset QT_QPA_PLATFORM
    export XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    cd "$WORK/demo" || exit 1
    exec "$BUILD/host/tessel-workcenter"
  ) >"$WORK/host.out" 2>&1 &
  HOST_PID=$!
  note "work center started, pid $HOST_PID"
}

stop_host() {
  stop_pid "$HOST_PID"
  HOST_PID=""
}

host_alive() { [ -n "$HOST_PID" ] && kill -0 "$HOST_PID" 2>/dev/null; }

# Why the work center ended: its exit status and the last lines it wrote.
host_end() {
  local status=0
  wait "$HOST_PID" 2>/dev/null || status=$?
  local why="exit status $status"
  [ "$status" -gt 128 ] && why="killed by signal $((status - 128))"
  echo "$why; last output: $(tail -3 "$WORK/host.out" | tr '\n' ' ')"
}

# One window's owner, title and modality from one xprop call: sets
# INFO_PID, INFO_TITLE and INFO_MODAL (yes or no).
window_info() {
  local out line
  INFO_PID="" INFO_TITLE="" INFO_MODAL=no
  out=$(LC_ALL=C.UTF-8 xprop -id "$1" _NET_WM_PID _NET_WM_NAME _NET_WM_STATE 2>/dev/null) || return 1
  while IFS= read -r line; do
    case "$line" in
      "_NET_WM_PID(CARDINAL) = "*) INFO_PID=${line##* = } ;;
      "_NET_WM_NAME("*") = \""*) INFO_TITLE=${line#*= \"} INFO_TITLE=${INFO_TITLE%\"} ;;
      "_NET_WM_STATE("*_NET_WM_STATE_MODAL*) INFO_MODAL=yes ;;
    esac
  done <<<"$out"
}

# The kind of a window, from its title: login, menu (the work center's main
# window), program (AMLM01's window), lookup, calendar, phrase, calculator,
# help; any other modal window is a box (a message or a question).
window_kind() {
  local title=$1 modal=$2
  case "$title" in
    *登录) echo login ;;
    资料查询*) echo lookup ;;
    日期选择*) echo calendar ;;
    常用短语*) echo phrase ;;
    计算器*) echo calculator ;;
    说明*) echo help ;;
    *)
      if [ "$modal" = yes ]; then
        echo box
      elif [ "$title" = "Tessel Work Center" ]; then
        echo menu
      elif [[ "$title" == *"$PROGRAM_TITLE"* ]]; then
        echo program
      else
        echo other
      fi
      ;;
  esac
}

# The managed top-level windows of the work center, one
# "kind<TAB>id<TAB>title" line each, sorted by kind: the window manager's
# client list (what the user sees as windows), kept to those whose
# _NET_WM_PID is the work center's.
host_windows() {
  local ids id
  ids=$(xprop -root _NET_CLIENT_LIST 2>/dev/null)
  ids=${ids#*# }
  [[ "$ids" == 0x* ]] || return 0
  for id in ${ids//,/ }; do
    window_info "$id" || continue
    [ "$INFO_PID" = "$HOST_PID" ] || continue
    printf '%s\t%s\t%s\n' "$(window_kind "$INFO_TITLE" "$INFO_MODAL")" "$id" "$INFO_TITLE"
  done | sort
}

# Reads the work center's windows into WINDOWS (host_windows' lines) and
# KINDS (their kinds, space-separated, sorted).
read_windows() {
  WINDOWS=$(host_windows)
  KINDS=$(cut -f1 <<<"$WINDOWS" | tr '\n' ' ')
  KINDS=${KINDS% }
  KINDS=${KINDS# }
}

# WINDOWS for a log line: "kind:title, ...".
shown_windows() { awk -F'\t' 'NF { printf "%s%s:%s", sep, $1, $3; sep = ", " }' <<<"$WINDOWS"; }

# The id of the (first) window of a kind.
window_of() {
  read_windows
  awk -F'\t' -v kind="$1" '$1 == kind { print $2; exit }' <<<"$WINDOWS"
}

window_title() {
  window_info "$1"
  echo "$INFO_TITLE"
}

active_kind() {
  local id
  id=$(xdotool getactivewindow 2>/dev/null) || { echo none; return; }
  window_info "$(printf '0x%x' "$id")"
  window_kind "$INFO_TITLE" "$INFO_MODAL"
}

# Waits at most $1 seconds until the work center shows exactly the windows
# of the kinds given (in any order) and keeps showing them for a moment, so
# that a box that comes back after being dismissed is seen. Leaves the last
# windows seen in WINDOWS and KINDS.
windows_settle() {
  local seconds=$1
  shift
  local want deadline=$(($(now_us) + seconds * 1000000))
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  want=${want% }
  while true; do
    host_alive || return 1
    read_windows
    if [ "$KINDS" = "$want" ]; then
      sleep 0.6
      read_windows
      [ "$KINDS" = "$want" ] && return 0
    fi
    [ "$(now_us)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

screenshot() {
  STEP=$((STEP + 1))
  local file
  file=$(printf '%s/%s-%02d-%s.png' "$SHOTS" "$SCENARIO" "$STEP" "$1")
  import -window root "$file" 2>>"$WORK/import.log" || note "no screenshot $file"
}

# One checked step: waits (at most $2 seconds) for exactly the windows of
# the kinds after it, checks the work center is alive, writes the windows to
# the log and a screenshot named $1, and fails the scenario on a mismatch.
step() {
  local name=$1 seconds=$2
  shift 2
  local settled=yes
  windows_settle "$seconds" "$@" || settled=no
  if ! host_alive; then
    screenshot "$name"
    fail "step $name: the work center ended ($(host_end))"
  fi
  note "step $name: windows [$(shown_windows)] active: $(active_kind)"
  screenshot "$name"
  [ "$settled" = yes ] || fail "step $name: expected windows [$*], found [$(shown_windows)]"
}

# The window of a kind is the active one (the one the keyboard goes to).
active_is() { [ "$(active_kind)" = "$1" ]; }

expect_active() {
  poll_until 3 active_is "$1" || fail "after $2: the active window is $(active_kind), not the $1 window"
}

# Keys and text through XTEST, to whatever window and control has the focus.
keys() {
  note "keys: $*"
  xdotool key --delay 50 "$@"
  sleep 0.15
}

typed() {
  note "types: $1"
  xdotool type --delay 50 -- "$1"
  sleep 0.15
}

# The client area's absolute position and size: "x y width height".
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'
}

# The frame the window manager draws around a window: "left right top bottom".
frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ','
}

# The window's frame, title bar included, lies inside the screen.
expect_frame_on_screen() {
  local id=$1 x y w h left right top bottom
  read -r x y w h < <(window_geometry "$id")
  read -r left right top bottom < <(frame_extents "$id")
  local sw=$SCREEN_WIDTH sh=$SCREEN_HEIGHT
  local fx=$((x - ${left:-0})) fy=$((y - ${top:-0}))
  local fw=$((w + ${left:-0} + ${right:-0})) fh=$((h + ${top:-0} + ${bottom:-0}))
  note "frame of $(window_title "$id"): ${fx},${fy} ${fw}x${fh} (title bar height ${top:-0})"
  [ "${top:-0}" -gt 0 ] || fault "the window $(window_title "$id") has no title bar"
  if [ "$fx" -lt 0 ] || [ "$fy" -lt 0 ] || [ $((fx + fw)) -gt "$sw" ] || [ $((fy + fh)) -gt "$sh" ]; then
    fault "the frame of $(window_title "$id") (${fx},${fy} ${fw}x${fh}) is not inside the ${sw}x${sh} screen"
  fi
}

# Clicks the close button at the right end of a window's title bar. When
# the title bar is off the screen (a fault noted by expect_frame_on_screen)
# the user closes the window with Alt+F4 instead, which openbox turns into
# the same close request.
click_close_button() {
  local id=$1 x y w h left right top bottom
  read -r x y w h < <(window_geometry "$id")
  read -r left right top bottom < <(frame_extents "$id")
  local cx=$((x + w + ${right:-0} - top / 2 - 2)) cy=$((y - top / 2))
  if [ "$cy" -lt 0 ] || [ "${top:-0}" -eq 0 ]; then
    note "the close button of $(window_title "$id") is off the screen: Alt+F4"
    keys alt+F4
    return
  fi
  note "click on the close button at $cx,$cy of $(window_title "$id")"
  xdotool mousemove --sync "$cx" "$cy" click 1
  # The pointer leaves the title bar, so no tooltip stands in the next shot.
  rest_pointer
}

# Signs in through the login window by typing, as a user does: each field
# is reached with its label's Alt key, which selects what it holds, so the
# typed text replaces it whatever the window proposed.
sign_in() {
  local user=$1
  step login-window 20 login
  expect_active login "start"
  keys alt+u
  typed "$user"
  keys alt+p
  typed demo
  keys alt+c
  typed DEMO
  screenshot login-typed
  keys Return
}

# Opens the program selected in the menu with the menu bar's keys.
open_selected_program() { keys alt+s o; }

# One value of the demo database.
db_value() { sqlite3 "$DB" "$1"; }
