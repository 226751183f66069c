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
  sed -i -e "s|^MainDBType=.*|MainDBType=POSTGRESQL|" -e "s|^MainDBName=.*|MainDBName=velmora_demo\nMainUserName=$VELMORA_PG_USER|" \
    -e "s|^MainServerName=.*|MainServerName=$VELMORA_PG_HOST:$VELMORA_PG_PORT|" "$demo/VelmoraS.ini"
  psql=(psql -X -q -h "$VELMORA_PG_HOST" -p "$VELMORA_PG_PORT" -U "$VELMORA_PG_USER" -d postgres)
  if [ -z "$("${psql[@]}" -tAc "SELECT 1 FROM pg_database WHERE datname='velmora_demo'")" ]; then
    "${psql[@]}" -c "CREATE DATABASE velmora_demo TEMPLATE template0"
    QMR_REGISTRY="$demo/registry.ini" "$build/appserver/velmora-appserver" --create-demo-database "$items"
  fi
elif [ ! -f "$demo/demo.db" ]; then
  QMR_REGISTRY="$demo/registry.ini" "$build/appserver/velmora-appserver" --create-demo-database "$items"
fi
echo "demo installation: $demo (source $demo/demo.env)"
