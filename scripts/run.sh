#!/usr/bin/env bash
# Builds what is needed and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
echo "Built the plug-ins:"
ls -1 build/default/plugins/*/libAmlm01C.so
echo "The host and the application server are not part of this build yet;"
echo "the plug-in contract is exercised by: ctest --preset default -R Controller"
