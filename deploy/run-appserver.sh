#!/usr/bin/env bash
# Builds velmora-appserver, lays out the demo installation in build/demo when
# it is missing, and runs the daemon on it in the foreground (SIGTERM or
# Ctrl+C stops it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target velmora-appserver AppSv01S >/dev/null
[ -f build/demo/registry.ini ] || bash deploy/make-demo.sh build/default build/demo
QMR_REGISTRY="$PWD/build/demo/registry.ini" exec build/default/appserver/velmora-appserver
