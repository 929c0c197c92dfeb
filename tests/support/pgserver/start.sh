#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server for the tests: a fresh cluster under ROOT, trust
# authentication, reachable only through a Unix socket of its own (no TCP port, so build trees
# never collide), and writes its libpq connection string to ROOT/conninfo.
# Without server binaries it prints "SKIP: ..." and writes the reason to ROOT/skip_reason.
# usage: start.sh ROOT
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

remove_server
mkdir -p "$ROOT"

skip() {
    echo "SKIP: $1" | tee "$SKIP_REASON"
    exit 0
}

BINDIR=$(find_bindir) ||
    skip "no PostgreSQL server binaries under /usr/lib/postgresql/*/bin (install the postgresql package)"
if [[ $(id -u) == 0 ]] && ! id -u "$DBUSER" >/dev/null 2>&1; then
    skip "running as root and there is no \"$DBUSER\" user to run the server as"
fi

# A half-started server must not outlive a failed start.
trap 'status=$?; if [[ $status != 0 ]]; then cat "$SERVER_LOG" 2>/dev/null; remove_server; fi' EXIT

SOCKET=$ROOT/socket
# Unix socket paths are limited to about 107 bytes.
if (( ${#SOCKET} > 90 )); then
    SOCKET=$(mktemp -d /tmp/qxpg.XXXXXX)
    echo "$SOCKET" >"$SOCKET_LINK"
fi
mkdir -p "$SOCKET" "$DATA"
# Trust authentication: only the server's user (and root, who runs the tests in CI) may reach it.
chmod 700 "$SOCKET"
if [[ $(id -u) == 0 ]]; then
    chown -R "$DBUSER" "$ROOT" "$SOCKET"
fi

as_server "$BINDIR/initdb" -D "$DATA" -U "$DBUSER" -A trust -E UTF8 --locale=C --no-sync \
    --no-instructions >"$ROOT/initdb.log" 2>&1 || { cat "$ROOT/initdb.log"; exit 1; }
cat >>"$DATA/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$SOCKET'
unix_socket_permissions = 0700
port = $PORT
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
as_server "$BINDIR/pg_ctl" -D "$DATA" -l "$SERVER_LOG" -w -t 60 start >/dev/null
as_server "$BINDIR/createdb" -h "$SOCKET" -p "$PORT" -U "$DBUSER" "$DBNAME"

echo "host=$SOCKET port=$PORT dbname=$DBNAME user=$DBUSER" >"$CONNINFO.tmp"
mv "$CONNINFO.tmp" "$CONNINFO"
echo "PostgreSQL $("$BINDIR/postgres" --version | awk '{print $3}') on $(cat "$CONNINFO")"
