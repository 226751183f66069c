#!/usr/bin/env bash
# The work center and AMLM01 on a real X display, driven as a user drives
# them: Xvfb with the openbox window manager, keys and clicks through XTEST
# (xdotool), one fresh demo installation and one fresh work center process
# per scenario (scripts/real-display/scenarios.sh). After each step the
# work center must be alive and show exactly the expected windows; a
# screenshot of each step goes to build/default/screenshots/real-display/,
# the logs of each scenario beside them in logs/. Prints one line per
# scenario with its result and exits non-zero when any scenario fails.
#
# Needs build/default with tessel-workcenter, the current plug-in, the
# application server and the language table (scripts/test.sh builds them).
# VELMORA_REAL_DISPLAY_SCENARIOS selects scenarios by name (space-separated).
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
bash scripts/install-deps.sh

build=$PWD/build/default
shots=$build/screenshots/real-display
here=scripts/real-display
scenarios=${VELMORA_REAL_DISPLAY_SCENARIOS:-amlm01-main bad-inputs popup-escape help-escape close-unsaved viewer noright}
per_scenario_seconds=120

for needed in host/tessel-workcenter plugins/Amlm01C_current/libAmlm01C.so appserver/velmora-appserver \
  appserver/libAppSv01S.so scripts/language-table/velmora-language-table; do
  [ -e "$build/$needed" ] || { echo "real display: $build/$needed is missing (build the default preset first)"; exit 1; }
done

root=$(mktemp -d /tmp/velmora-real-display.XXXXXX)
# shellcheck source=../real-display/display.sh
source "$here/display.sh"
finish() {
  display_stop
  rm -rf "$root"
}
trap finish EXIT
trap 'exit 143' INT TERM

rm -rf "$shots"
mkdir -p "$shots/logs"
display_start "$root" || exit 1
echo "real display: Xvfb $DISPLAY (pid $DISPLAY_XVFB_PID), openbox (pid $DISPLAY_WM_PID)"
# One demo database for the job; each scenario lays out its own
# installation around a fresh copy of it.
bash deploy/make-demo.sh "$build" "$root/template" >/dev/null || { echo "real display: no demo installation"; exit 1; }

failed=0
for scenario in $scenarios; do
  work="$root/$scenario"
  mkdir -p "$work"
  started=$(now_us)
  timeout --kill-after=10 "$per_scenario_seconds" bash "$here/scenario.sh" "$scenario" "$build" \
    "$root/template" "$work" "$shots" 2>"$work/scenario.err"
  status=$?
  seconds=$((($(now_us) - started) / 1000000))
  mkdir -p "$shots/logs/$scenario"
  cp "$work"/steps.log "$work"/scenario.err "$work"/host.out "$work"/demo/TesselWorkCenter.log "$shots/logs/$scenario/" 2>/dev/null
  if [ "$status" -eq 0 ]; then
    echo "real display: PASS $scenario (${seconds}s)"
  else
    failed=1
    reason=$(cat "$work/result" 2>/dev/null || echo "ended with status $status")
    echo "real display: FAIL $scenario (${seconds}s): $reason"
  fi
done
echo "real display: screenshots and logs in $shots"
exit "$failed"
