#!/usr/bin/env bash
# Runs one scenario of the real-display job in a fresh work center process:
#
#   scenario.sh NAME BUILD_DIR TEMPLATE_DEMO WORK_DIR SCREENSHOT_DIR
#
# DISPLAY names the job's X display. Exits 0 when every check of the
# scenario held; otherwise non-zero with the reason in WORK_DIR/result. The
# work center is stopped by its PID however the scenario ends.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
SCENARIO=$1
BUILD=$2
TEMPLATE=$3
WORK=$4
SHOTS=$5
here=scripts/real-display
# shellcheck source=display.sh
source "$here/display.sh"
# shellcheck source=session.sh
source "$here/session.sh"
# shellcheck source=scenarios.sh
source "$here/scenarios.sh"

trap stop_host EXIT
# A time-out of the caller ends the scenario through the EXIT trap.
trap 'fail "stopped by the time-out of the job"' TERM
trap 'fail "interrupted"' INT

run="scenario_${SCENARIO//-/_}"
declare -F "$run" >/dev/null || fail "no scenario $SCENARIO"
fresh_demo
start_host
"$run"
host_alive || fail "the work center ended at the end of the scenario ($(host_end))"
check_faults
