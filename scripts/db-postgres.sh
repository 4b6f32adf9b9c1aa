#!/usr/bin/env bash
# A private PostgreSQL server on 127.0.0.1 for the store tests.
# Usage: scripts/db-postgres.sh start|stop|env
#   start  initialises the data folder once, starts the server (nothing happens when it already runs) and
#          creates the test database and user
#   stop   ends the server recorded in the data folder's postmaster.pid, and only that one
#   env    prints the connection strings as shell assignments (sourced by scripts/test.sh)
# ZUVO_DB_ROOT (default /tmp/zuvo-test-db) holds the data folder; ZUVO_PG_PORT (default 15432) the port.
# PostgreSQL refuses to run as root: as root the server runs as the system user postgres.
set -euo pipefail

root_dir=${ZUVO_DB_ROOT:-/tmp/zuvo-test-db}
dir=$root_dir/postgres
port=${ZUVO_PG_PORT:-15432}
database=zuvo_test
user=zuvo
password=zuvo-test-pw

bindir=$(printf '%s\n' /usr/lib/postgresql/*/bin | grep -v '\*' | sort -V | tail -1 || true)
if [ -z "$bindir" ]; then
    echo "db-postgres: PostgreSQL is not installed (package postgresql)" >&2
    exit 1
fi

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

psql_admin() {
    as_owner "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres
}

running() {
    [ -f "$dir/data/postmaster.pid" ] && as_owner "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1
}

start() {
    mkdir -p "$root_dir"
    chmod 755 "$root_dir"
    if ! running; then
        if [ ! -f "$dir/.initialised" ]; then
            rm -rf "$dir"
            mkdir -p "$dir"
            [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
            as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth-local=trust \
                --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
            touch "$dir/.initialised"
        fi
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "db-postgres: port $port is taken by another program; set ZUVO_PG_PORT" >&2
            exit 1
        fi
        if ! as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-p $port -k $dir -c listen_addresses=127.0.0.1" start >/dev/null; then
            echo "db-postgres: the server did not start; see $dir/server.log" >&2
            tail -20 "$dir/server.log" >&2 || true
            exit 1
        fi
    fi
    psql_admin <<SQL
SELECT 'CREATE ROLE $user LOGIN' WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$user')\\gexec
ALTER ROLE $user LOGIN PASSWORD '$password';
SELECT 'CREATE DATABASE $database OWNER $user ENCODING ''UTF8''' WHERE NOT EXISTS
    (SELECT FROM pg_database WHERE datname = '$database')\\gexec
SQL
    echo "db-postgres: running on 127.0.0.1:$port"
}

stop() {
    if running; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
        echo "db-postgres: stopped"
    else
        echo "db-postgres: not running"
    fi
}

env_lines() {
    echo "ZUVO_TEST_PG_CONNSTR='Provider=PostgreSQL;Server=127.0.0.1;Port=$port;Database=$database;User ID=$user;Password=$password'"
}

case "${1:-}" in
start) start ;;
stop) stop ;;
env) env_lines ;;
*)
    echo "usage: $0 start|stop|env" >&2
    exit 2
    ;;
esac
