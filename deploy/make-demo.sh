#!/usr/bin/env bash
# Lays out the demo installation in a folder: settings files, the registry
# file and the classes file naming the built libraries, and the demo database
# (generated when missing). Prints the environment that selects it.
#
#   deploy/make-demo.sh BUILD_DIR DEMO_DIR [ITEMS] [postgresql]
#
# With "postgresql" the data lives in database velmora_demo of the cluster
# that VELMORA_PG_HOST, VELMORA_PG_PORT and VELMORA_PG_USER name (created
# when missing); otherwise in the SQLite file demo.db of the folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
demo="$(cd "$2" && pwd)"
items="${3:-200}"
kind="${4:-sqlite}"

cp "$here/VelmoraS.ini" "$here/VelmoraC.ini" "$demo/"
# A key of this installation for the login tickets its daemons sign.
sed -i "s|^TicketKey=\$|TicketKey=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')|" "$demo/VelmoraS.ini"
sed "s|@DEMO@|$demo|g" "$here/registry.ini.in" > "$demo/registry.ini"
sed "s|@APPSERVER_LIBRARY@|$build/appserver/libAppSv01S.so|g" "$here/classes.conf.in" > "$demo/classes.conf"
# The work center's files: program list, message catalogue, help pages.
sed "s|@BUILD@|$build|g" "$here/programs.ini.in" > "$demo/programs.ini"
cp "$here/messages.ini" "$demo/"
rm -rf "$demo/help" && cp -r "$here/help" "$demo/help"
cat > "$demo/demo.env" <<ENV
export QMR_REGISTRY="$demo/registry.ini"
export QMR_CLASSES="$demo/classes.conf"
ENV
# A database from before the work center's sign-in has no password table:
# it is laid out again.
if [ -f "$demo/demo.db" ] && ! sqlite3 "$demo/demo.db" "SELECT 1 FROM QMRPW LIMIT 1" >/dev/null 2>&1; then
  rm -f "$demo/demo.db"
fi
# The language table of traditional-Chinese message texts, generated from the
# same conversion the forms use.
if [ ! -f "$demo/Language" ] && [ -x "$build/scripts/language-table/velmora-language-table" ]; then
  "$build/scripts/language-table/velmora-language-table" "$demo/Language"
fi

if [ "$kind" = postgresql ]; then
  : "${VELMORA_PG_HOST:?name the PostgreSQL server in VELMORA_PG_HOST}" "${VELMORA_PG_PORT:=5432}" "${VELMORA_PG_USER:=velmora}"
  # The daemon logs in as velmora_app, which owns the demo database and its
  # tables and nothing else (no superuser, no role or database creation);
  # client statements run as velmora_reader, which may only read the
  # programs' tables. VELMORA_PG_USER, an administrator, only sets them up.
  sed -i -e "s|^MainDBType=.*|MainDBType=POSTGRESQL|" -e "s|^MainDBName=.*|MainDBName=velmora_demo\nMainUserName=velmora_app|" \
    -e "s|^MainServerName=.*|MainServerName=$VELMORA_PG_HOST:$VELMORA_PG_PORT|" "$demo/VelmoraS.ini"
  psql=(psql -X -q -v ON_ERROR_STOP=1 -h "$VELMORA_PG_HOST" -p "$VELMORA_PG_PORT" -U "$VELMORA_PG_USER")
  "${psql[@]}" -d postgres <<'SQL'
DO $$ BEGIN CREATE ROLE velmora_app LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE ROLE velmora_reader NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
GRANT velmora_reader TO velmora_app;
SQL
  if [ -z "$("${psql[@]}" -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname='velmora_demo'")" ]; then
    "${psql[@]}" -d postgres -c "CREATE DATABASE velmora_demo OWNER velmora_app TEMPLATE template0"
    # What every role may read of the cluster by default: other sessions'
    # statements, the roles, the settings. Neither role of the demo needs it.
    "${psql[@]}" -d velmora_demo -c "REVOKE ALL ON SCHEMA public FROM PUBLIC; GRANT ALL ON SCHEMA public TO velmora_app;
      GRANT USAGE ON SCHEMA public TO velmora_reader;
      REVOKE SELECT ON pg_catalog.pg_roles, pg_catalog.pg_user, pg_catalog.pg_settings, pg_catalog.pg_stat_activity,
      pg_catalog.pg_stat_ssl, pg_catalog.pg_stat_gssapi, pg_catalog.pg_group FROM PUBLIC"
    QMR_REGISTRY="$demo/registry.ini" "$build/appserver/velmora-appserver" --create-demo-database "$items"
  fi
elif [ ! -f "$demo/demo.db" ]; then
  QMR_REGISTRY="$demo/registry.ini" "$build/appserver/velmora-appserver" --create-demo-database "$items"
fi
echo "demo installation: $demo (source $demo/demo.env)"
