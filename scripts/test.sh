#!/usr/bin/env bash
# Installs what is missing, builds everything (both module builds, the
# application server, the host, tests and benchmarks) and runs every test
# through CTest: first the optimised build, then the sanitizer build.
# The application server's PostgreSQL tests run against a throw-away cluster
# started here and removed at the end, whatever the outcome.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

source scripts/pg-cluster.sh
trap pg_cluster_stop EXIT
pg_cluster_start

for preset in default asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs" --label-exclude "${VELMORA_SKIP_LABELS:-none}"
done

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra")"
  bash "$extra"
done
