#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests, run by an unprivileged user in a temporary
# folder, reachable only through a Unix socket in that folder.
#   pg-cluster.sh start        makes the cluster when missing and starts it
#   pg-cluster.sh stop         stops it and removes its folder
#   pg-cluster.sh uri NAME     makes a fresh database NAME (dropping an old one of that
#                              name) and prints its libpq URI
#   pg-cluster.sh base         prints the URI of the cluster's maintenance database
# PG_PORT (55432) and PG_DIR (/tmp/desk-pg-$PG_PORT) choose another cluster; PG_USER
# (deskpg) is the system user that runs it. Must be started as root or as PG_USER.
set -euo pipefail
port=${PG_PORT:-55432}
dir=${PG_DIR:-/tmp/desk-pg-$port}
runas=${PG_USER:-deskpg}
bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)}
[ -x "$bin/initdb" ] || { echo "pg-cluster: PostgreSQL's server programs are not installed" >&2; exit 1; }

as_owner() {
  if [ "$(id -un)" = "$runas" ]; then "$@"; else su "$runas" -s /bin/sh -c "$(printf '%q ' "$@")"; fi
}

base() { echo "postgresql://desk@/postgres?host=$dir&port=$port"; }

case "${1:-}" in
start)
  if [ "$(id -un)" != "$runas" ] && ! id "$runas" >/dev/null 2>&1; then
    useradd -m -s /bin/sh "$runas"
  fi
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    mkdir -p "$dir"
    [ "$(id -un)" = "$runas" ] || chown "$runas" "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -A trust -U desk -E UTF8 --locale=C.UTF-8 >/dev/null
  fi
  if ! as_owner "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    # Tests make and drop many small databases: no durability needed, small shared memory.
    as_owner "$bin/pg_ctl" -D "$dir/data" -w -l "$dir/log" \
      -o "-k $dir -p $port -c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
      start >/dev/null
  fi
  base
  ;;
stop)
  if [ -f "$dir/data/PG_VERSION" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
uri)
  name=${2:?pg-cluster.sh uri NAME}
  psql=$bin/psql
  "$psql" -X -q -h "$dir" -p "$port" -U desk -d postgres -v ON_ERROR_STOP=1 \
    -c "DROP DATABASE IF EXISTS \"$name\"" -c "CREATE DATABASE \"$name\"" >/dev/null
  echo "postgresql://desk@/$name?host=$dir&port=$port"
  ;;
base)
  base
  ;;
*)
  echo "usage: $0 start|stop|uri NAME|base" >&2
  exit 2
  ;;
esac
