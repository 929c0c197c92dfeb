# Sourced by start.sh and stop.sh: where a test server lives and how its programs run.
# ROOT (the first argument) holds the cluster (data/), its log, its socket folder and the
# connection string (conninfo).
set -euo pipefail

ROOT=${1:?usage: $0 ROOT}
ROOT=$(realpath -m "$ROOT")
DATA=$ROOT/data
SERVER_LOG=$ROOT/server.log
CONNINFO=$ROOT/conninfo
SKIP_REASON=$ROOT/skip_reason
# Set when the socket path under ROOT would be too long for a Unix socket.
SOCKET_LINK=$ROOT/socketdir
PORT=5432
DBNAME=qx_test
DBUSER=postgres

# The newest installed server version whose programs are all there.
find_bindir() {
    local dir
    for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
        if [[ -x $dir/initdb && -x $dir/pg_ctl && -x $dir/postgres ]]; then
            echo "$dir"
            return 0
        fi
    done
    return 1
}

# initdb and postgres refuse to run as root.
as_server() {
    if [[ $(id -u) == 0 ]]; then
        runuser -u "$DBUSER" -- "$@"
    else
        "$@"
    fi
}

socket_dir() {
    if [[ -f $SOCKET_LINK ]]; then cat "$SOCKET_LINK"; else echo "$ROOT/socket"; fi
}

# Stops a server left in ROOT (also by a crashed run) and removes everything it left.
remove_server() {
    local bindir socket
    socket=$(socket_dir)
    if [[ -f $DATA/postmaster.pid ]] && bindir=$(find_bindir); then
        as_server "$bindir/pg_ctl" -D "$DATA" stop -m fast -w -t 30 >/dev/null 2>&1 ||
            as_server "$bindir/pg_ctl" -D "$DATA" stop -m immediate -w -t 30 >/dev/null 2>&1 || true
    fi
    if [[ $socket == /tmp/qxpg.* ]]; then
        rm -rf "$socket"
    fi
    rm -rf "$ROOT"
}
