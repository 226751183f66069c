# A throw-away PostgreSQL cluster for the tests. Source this file, then:
#
#   pg_cluster_start   initdb in a temporary folder (owned by an unprivileged
#                      user when run as root), listen on 127.0.0.1 on a free
#                      port, and export VELMORA_PG_HOST, VELMORA_PG_PORT and
#                      VELMORA_PG_USER for the tests
#   pg_cluster_stop    stop it and remove the folder (safe to call twice)
#
# The cluster trusts loopback connections and skips fsync: it lives only as
# long as the test run.

pg_cluster_bin() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  [ -n "$dir" ] && [ -x "$dir/initdb" ] || { echo "PostgreSQL server binaries not found (install postgresql)" >&2; return 1; }
  echo "$dir"
}

# Runs a command as the cluster's owner, from the cluster's folder (the
# caller's may not be readable by that user).
pg_cluster_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$PG_CLUSTER_DIR" && runuser -u "$PG_CLUSTER_OWNER" -- "$@")
  else
    "$@"
  fi
}

pg_cluster_free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 30000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
  done
  return 1
}

pg_cluster_start() {
  local bin port
  bin=$(pg_cluster_bin) || return 1
  PG_CLUSTER_DIR=$(mktemp -d /tmp/velmora-pg-XXXXXX)
  PG_CLUSTER_OWNER=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    PG_CLUSTER_OWNER=nobody
    chown "$PG_CLUSTER_OWNER" "$PG_CLUSTER_DIR"
  fi
  pg_cluster_as_owner "$bin/initdb" -D "$PG_CLUSTER_DIR/data" -U velmora --auth=trust -E UTF8 --no-locale \
    >"$PG_CLUSTER_DIR/initdb.log" 2>&1 || { cat "$PG_CLUSTER_DIR/initdb.log" >&2; return 1; }
  for _ in 1 2 3; do
    port=$(pg_cluster_free_port) || return 1
    if pg_cluster_as_owner "$bin/pg_ctl" -D "$PG_CLUSTER_DIR/data" -l "$PG_CLUSTER_DIR/server.log" -w -t 30 \
        -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories='' -c fsync=off \
            -c synchronous_commit=off -c full_page_writes=off -c max_connections=400" start >/dev/null; then
      export VELMORA_PG_HOST=127.0.0.1 VELMORA_PG_PORT=$port VELMORA_PG_USER=velmora
      echo "PostgreSQL test cluster on 127.0.0.1:$port ($PG_CLUSTER_DIR)"
      return 0
    fi
  done
  cat "$PG_CLUSTER_DIR/server.log" >&2
  return 1
}

pg_cluster_stop() {
  [ -n "${PG_CLUSTER_DIR:-}" ] && [ -d "$PG_CLUSTER_DIR" ] || return 0
  local bin
  if bin=$(pg_cluster_bin) && [ -f "$PG_CLUSTER_DIR/data/postmaster.pid" ]; then
    pg_cluster_as_owner "$bin/pg_ctl" -D "$PG_CLUSTER_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$PG_CLUSTER_DIR"
  PG_CLUSTER_DIR=
  unset VELMORA_PG_HOST VELMORA_PG_PORT VELMORA_PG_USER
}
