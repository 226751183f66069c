#!/usr/bin/env bash
# Installs what is missing, builds everything (both module builds, the
# application server, the host, tests and benchmarks) and runs every test
# through CTest: first the optimised build, then the sanitizer build.
# The application server's PostgreSQL tests run against a throw-away cluster
# started here and removed at the end, whatever the outcome.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every stage prints its time when it ends; the list of all of them comes
# at exit, also after a failure.
stage_times=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  local took=$((SECONDS - start))
  stage_times+=("$(printf '%-28s %3d:%02d' "$name" $((took / 60)) $((took % 60)))")
  echo "== $name: ${took}s"
}
report_stage_times() {
  echo "== stage times (total ${SECONDS}s)"
  printf '   %s\n' "${stage_times[@]}"
}

stage "install dependencies" bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

source scripts/pg-cluster.sh
trap 'pg_cluster_stop; report_stage_times' EXIT
pg_cluster_start

for preset in default asan; do
  stage "$preset: configure and build" \
    bash -c 'cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$2"' build "$preset" "$jobs"
  stage "$preset: test" ctest --preset "$preset" -j "$jobs" --label-exclude "${VELMORA_SKIP_LABELS:-none}"
done

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  stage "$(basename "$extra")" bash "$extra"
done
