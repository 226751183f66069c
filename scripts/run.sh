#!/usr/bin/env bash
# The main job, as far as it runs so far: builds the two plug-ins and the
# application server, shows what each plug-in exports to its host, and
# serves the demo installation (build/demo, 200 items) on 127.0.0.1:21100
# until SIGTERM or Ctrl+C. The program's own form and the reference host come
# later; until then the host side is exercised by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
for plugin in build/default/plugins/Amlm01C_{current,older}/libAmlm01C.so; do
  echo "== $plugin exports:"
  nm -D --defined-only "$plugin" | c++filt | sed 's/^/   /'
done
echo "== serving the demo installation (Ctrl+C stops)"
exec bash deploy/run-appserver.sh
