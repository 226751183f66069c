#!/usr/bin/env bash
# Builds velmora-appserver, lays out the demo installation when it is
# missing, and runs the daemon on it in the foreground (SIGTERM or Ctrl+C
# stops it).
#
#   deploy/run-appserver.sh               the SQLite demo in build/demo
#   deploy/run-appserver.sh postgresql    the PostgreSQL demo in build/demo-pg:
#                                         on the server VELMORA_PG_HOST,
#                                         VELMORA_PG_PORT, VELMORA_PG_USER
#                                         name, or else on a throw-away
#                                         cluster started for the run and
#                                         removed when the daemon stops
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target velmora-appserver AppSv01S >/dev/null

if [ "${1:-}" = postgresql ]; then
  if [ -z "${VELMORA_PG_HOST:-}" ]; then
    source scripts/pg-cluster.sh
    trap pg_cluster_stop EXIT
    pg_cluster_start
    rm -rf build/demo-pg
  fi
  [ -f build/demo-pg/registry.ini ] || bash deploy/make-demo.sh build/default build/demo-pg 200 postgresql
  # The daemon runs as a child so that the cluster is removed after it
  # stopped; a stop signal is passed on to it.
  QMR_REGISTRY="$PWD/build/demo-pg/registry.ini" build/default/appserver/velmora-appserver &
  daemon=$!
  trap 'kill -TERM "$daemon" 2>/dev/null || true' TERM INT
  while kill -0 "$daemon" 2>/dev/null; do wait "$daemon" || true; done
  wait "$daemon"
  exit
fi

[ -f build/demo/registry.ini ] || bash deploy/make-demo.sh build/default build/demo
QMR_REGISTRY="$PWD/build/demo/registry.ini" exec build/default/appserver/velmora-appserver
