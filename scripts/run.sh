#!/usr/bin/env bash
# The main job: builds both plug-ins, the application server's in-process
# library, the language table and the Tessel Work Center, lays out the demo
# installation in build/demo (200 items), and starts the work center on it
# with the server in process. Without a display the work center runs
# unattended (signs in as QM of DEMO, opens AMLM01, shows its lines, the
# lookup window and the calendar), writes its screenshots into
# build/demo/screenshots and exits with the run's result; with a display it
# stays open for the user (sign in as QM, password "demo", company DEMO).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target Amlm01C_current Amlm01C_older velmora-appserver AppSv01S \
  velmora-language-table tessel-workcenter
bash deploy/make-demo.sh build/default build/demo
source build/demo/demo.env
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
  rm -rf build/demo/screenshots
  exec build/default/host/tessel-workcenter --offscreen --screenshots build/demo/screenshots
fi
exec build/default/host/tessel-workcenter
