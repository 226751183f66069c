#!/usr/bin/env bash
# The main job, as far as it runs so far: builds the two plug-ins and the
# application server, shows what each plug-in exports to its host, serves
# the demo installation (build/demo, 200 items) on 127.0.0.1:21100, asks it
# for a first packet as a module would, and serves on until Ctrl+C. The
# program's own form and the reference host come later; until then the host
# side is exercised by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target Amlm01C_current Amlm01C_older velmora-appserver AppSv01S velmora-language-table
for plugin in build/default/plugins/Amlm01C_{current,older}/libAmlm01C.so; do
  echo "== $plugin exports:"
  nm -D --defined-only "$plugin" | c++filt | sed 's/^/   /'
done
echo "== serving the demo installation (Ctrl+C stops)"
bash deploy/run-appserver.sh &
server=$!
trap 'kill -TERM $server 2>/dev/null; wait $server' INT TERM
export QMR_REGISTRY="$PWD/build/demo/registry.ini"
answered=no
for attempt in $(seq 1 50); do
  if build/default/appserver/velmora-appserver --check 2>/dev/null; then answered=yes; break; fi
  sleep 0.2
done
if [ "$answered" = no ]; then
  build/default/appserver/velmora-appserver --check || true
  kill -TERM $server 2>/dev/null || true
  wait $server || true
  exit 1
fi
wait $server
