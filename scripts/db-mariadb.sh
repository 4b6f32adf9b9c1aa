#!/usr/bin/env bash
# A private MariaDB server on 127.0.0.1 for the store tests.
# Usage: scripts/db-mariadb.sh start|stop|env
#   start  initialises the data folder once, starts the server (nothing happens when it already runs) and
#          creates the test database and user
#   stop   ends the server recorded in the pid file of the data folder, and only that one
#   env    prints the connection strings as shell assignments (sourced by scripts/test.sh)
# ZUVO_DB_ROOT (default /tmp/zuvo-test-db) holds the data folder; ZUVO_MARIADB_PORT (default 13306) the port.
set -euo pipefail

root_dir=${ZUVO_DB_ROOT:-/tmp/zuvo-test-db}
dir=$root_dir/mariadb
port=${ZUVO_MARIADB_PORT:-13306}
socket=$dir/mysqld.sock
pidfile=$dir/mariadb.pid
database=zuvo_test
user=zuvo
password=zuvo-test-pw

find_odbc_driver() {
    local f
    for f in /usr/lib/*/odbc/libmaodbc.so /usr/lib/odbc/libmaodbc.so /usr/lib*/libmaodbc.so; do
        [ -e "$f" ] && { echo "$f"; return; }
    done
    echo "MariaDB Unicode"
}

server_pid() {
    [ -f "$pidfile" ] || return 1
    local pid
    pid=$(cat "$pidfile")
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(--user=mysql)

client() {
    mariadb --no-defaults --protocol=socket --socket="$socket" -uroot "$@"
}

start() {
    mkdir -p "$root_dir"
    chmod 755 "$root_dir"
    if ! server_pid >/dev/null; then
        if [ ! -f "$dir/.initialised" ]; then
            rm -rf "$dir"
            mkdir -p "$dir"
            [ "$(id -u)" -eq 0 ] && chown mysql:mysql "$dir"
            mariadb-install-db --no-defaults --datadir="$dir/data" "${run_as[@]}" \
                --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1
            [ "$(id -u)" -eq 0 ] && chown -R mysql:mysql "$dir"
            touch "$dir/.initialised"
        fi
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "db-mariadb: port $port is taken by another program; set ZUVO_MARIADB_PORT" >&2
            exit 1
        fi
        # The server detaches from this script so that it outlives the shell that started it.
        setsid mariadbd --no-defaults --datadir="$dir/data" "${run_as[@]}" --bind-address=127.0.0.1 \
            --port="$port" --socket="$socket" --pid-file="$pidfile" --log-error="$dir/error.log" \
            --skip-name-resolve --innodb-buffer-pool-size=64M --max-allowed-packet=64M \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
            </dev/null >/dev/null 2>&1 &
        for _ in $(seq 1 120); do
            client -e "select 1" >/dev/null 2>&1 && break
            sleep 0.5
        done
        if ! client -e "select 1" >/dev/null 2>&1; then
            echo "db-mariadb: the server did not start; see $dir/error.log" >&2
            tail -20 "$dir/error.log" >&2 || true
            exit 1
        fi
    fi
    client <<SQL
CREATE DATABASE IF NOT EXISTS $database CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON $database.* TO '$user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON $database.* TO '$user'@'localhost';
FLUSH PRIVILEGES;
SQL
    echo "db-mariadb: running on 127.0.0.1:$port (pid $(server_pid))"
}

stop() {
    local pid
    if pid=$(server_pid); then
        kill "$pid"
        for _ in $(seq 1 120); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.5
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "db-mariadb: server $pid did not stop" >&2
            exit 1
        fi
        echo "db-mariadb: stopped (pid $pid)"
    else
        echo "db-mariadb: not running"
    fi
}

env_lines() {
    local common="Server=127.0.0.1;Port=$port;Database=$database"
    echo "ZUVO_TEST_MYSQL_CONNSTR='Provider=MySQL;$common;User ID=$user;Password=$password'"
    echo "ZUVO_TEST_MYSQL_ODBC_CONNSTR='Driver=$(find_odbc_driver);$common;User=$user;Password=$password'"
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
