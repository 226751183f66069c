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

fail() {
  echo "$*" >"$WORK/result"
  exit 1
}

note() { echo "[$SCENARIO] $*" >>"$WORK/steps.log"; }

# A fresh demo installation in $WORK/demo: the settings, registry and
# program files laid out anew, the database copied from the template.
fresh_demo() {
  mkdir -p "$WORK/demo"
  cp "$TEMPLATE/demo.db" "$TEMPLATE/Language" "$WORK/demo/"
  bash deploy/make-demo.sh "$BUILD" "$WORK/demo" >/dev/null
  DB="$WORK/demo/demo.db"
}

# Starts the work center on the demo installation, as a user starts it:
# no options, the installation found through the registry file.
start_host() {
  (
    # shellcheck disable=SC1091
    source "$WORK/demo/demo.env"
    unset QT_QPA_PLATFORM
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

# The managed top-level windows of the work center, one "id<TAB>title" line
# each: the window manager's client list (what the user sees as windows),
# kept to those whose _NET_WM_PID is the work center's.
host_windows() {
  local ids id pid
  ids=$(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr ',' ' ')
  for id in $ids; do
    pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')
    [ "$pid" = "$HOST_PID" ] || continue
    printf '%s\t%s\n' "$id" "$(window_title "$id")"
  done
}

window_title() {
  LC_ALL=C.UTF-8 xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}

window_is_modal() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL; }

# The kind of a window, from its title: login, menu (the work center's main
# window), program (AMLM01's window), lookup, calendar, phrase, calculator,
# help; any other modal window is a box (a message or a question).
window_kind() {
  local id=$1 title=$2
  case "$title" in
    *登录) echo login; return ;;
    资料查询*) echo lookup; return ;;
    日期选择*) echo calendar; return ;;
    常用短语*) echo phrase; return ;;
    计算器*) echo calculator; return ;;
    说明*) echo help; return ;;
  esac
  if window_is_modal "$id"; then
    echo box
  elif [ "$title" = "Tessel Work Center" ]; then
    echo menu
  elif [[ "$title" == *"$PROGRAM_TITLE"* ]]; then
    echo program
  else
    echo "other"
  fi
}

# "kind:title" of each window, sorted by kind.
window_list() {
  local id title
  host_windows | while IFS=$'\t' read -r id title; do
    echo "$(window_kind "$id" "$title"):$title"
  done | sort
}

kinds_of() { sed 's/:.*//' <<<"$1" | sort | tr '\n' ' ' | sed 's/ $//'; }

# The id of the (first) window of a kind.
window_of() {
  local id title
  while IFS=$'\t' read -r id title; do
    [ "$(window_kind "$id" "$title")" = "$1" ] && { echo "$id"; return 0; }
  done < <(host_windows)
  return 1
}

active_kind() {
  local id
  id=$(xdotool getactivewindow 2>/dev/null) || { echo none; return; }
  id=$(printf '0x%x' "$id")
  window_kind "$id" "$(window_title "$id")"
}

# Waits at most $1 seconds until the work center shows exactly the windows
# of the kinds given (in any order) and keeps showing them for a moment, so
# that a box that comes back after being dismissed is seen.
windows_settle() {
  local seconds=$1
  shift
  local want have deadline=$(($(now_us) + seconds * 1000000))
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ' | sed 's/ $//')
  while true; do
    host_alive || return 1
    have=$(kinds_of "$(window_list)")
    if [ "$have" = "$want" ]; then
      sleep 0.8
      have=$(kinds_of "$(window_list)")
      [ "$have" = "$want" ] && return 0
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
  local settled=yes list
  windows_settle "$seconds" "$@" || settled=no
  if ! host_alive; then
    screenshot "$name"
    fail "step $name: the work center ended ($(host_end))"
  fi
  list=$(window_list)
  note "step $name: windows [$(tr '\n' ',' <<<"$list" | sed 's/,$//')] active: $(active_kind)"
  screenshot "$name"
  [ "$settled" = yes ] || fail "step $name: expected windows [$*], found [$(tr '\n' ',' <<<"$list" | sed 's/,$//')]"
}

# The window of a kind is the active one (the one the keyboard goes to).
active_is() { [ "$(active_kind)" = "$1" ]; }

expect_active() {
  poll_until 3 active_is "$1" || fail "after $2: the active window is $(active_kind), not the $1 window"
}

# Keys and text through XTEST, to whatever window and control has the focus.
keys() {
  note "keys: $*"
  xdotool key --delay 80 "$@"
  sleep 0.2
}

typed() {
  note "types: $1"
  xdotool type --delay 60 -- "$1"
  sleep 0.2
}

# A left click at a point of a window given as fractions of its size.
click_in() {
  local id=$1 fx=$2 fy=$3 x y w h
  read -r x y w h < <(window_geometry "$id")
  note "click at $((x + w * fx / 100)),$((y + h * fy / 100)) in $(window_title "$id")"
  xdotool mousemove --sync $((x + w * fx / 100)) $((y + h * fy / 100)) click 1
  sleep 0.2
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
  local id=$1 x y w h left right top bottom sw sh
  read -r x y w h < <(window_geometry "$id")
  read -r left right top bottom < <(frame_extents "$id")
  read -r sw sh < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
  local fx=$((x - ${left:-0})) fy=$((y - ${top:-0}))
  local fw=$((w + ${left:-0} + ${right:-0})) fh=$((h + ${top:-0} + ${bottom:-0}))
  note "frame of $(window_title "$id"): ${fx},${fy} ${fw}x${fh} (title bar height ${top:-0})"
  [ "${top:-0}" -gt 0 ] || fail "the window $(window_title "$id") has no title bar"
  [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le "$sw" ] && [ $((fy + fh)) -le "$sh" ] ||
    fail "the frame of $(window_title "$id") (${fx},${fy} ${fw}x${fh}) is not inside the ${sw}x${sh} screen"
}

# Clicks the close button at the right end of a window's title bar.
click_close_button() {
  local id=$1 x y w h left right top bottom
  read -r x y w h < <(window_geometry "$id")
  read -r left right top bottom < <(frame_extents "$id")
  local cx=$((x + w + ${right:-0} - top / 2 - 2)) cy=$((y - top / 2))
  note "click on the close button at $cx,$cy of $(window_title "$id")"
  xdotool mousemove --sync "$cx" "$cy" click 1
  # The pointer leaves the title bar, so no tooltip stands in the next shot.
  xdotool mousemove --sync 1270 1010
}

# Signs in through the login window by typing, as a user does.
sign_in() {
  local user=$1
  step login-window 20 login
  expect_active login "start"
  keys ctrl+a
  typed "$user"
  keys Tab
  typed demo
  keys Tab
  typed DEMO
  screenshot login-typed
  keys Return
}

# Opens the program selected in the menu with the menu bar's keys.
open_selected_program() { keys alt+s o; }

# One value of the demo database.
db_value() { sqlite3 "$DB" "$1"; }
