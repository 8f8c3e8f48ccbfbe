# PostgreSQL and Redis for the online games server, each in a data folder of
# its own: sourced by ./serve (a lasting folder) and ./test (a fresh one per run).
#
#   services_start DIR PG_PORT REDIS_PORT   starts both (creating DIR's databases
#                                           the first time); both listen on 127.0.0.1
#   services_stop DIR                        stops what services_start started there
#   services_postgres DIR PG_PORT            the connection string of the server's database
#
# PostgreSQL refuses to run as root: when root, both run as the dedicated
# system user knobby-db, made the first time, which owns DIR.

KNOBBY_DB_USER=knobby-db
KNOBBY_DB_NAME=knobby

services_bindir() {
    local d
    for d in /usr/lib/postgresql/15/bin "$(pg_config --bindir 2>/dev/null || true)"; do
        [ -x "$d/initdb" ] && { echo "$d"; return 0; }
    done
    echo "knobby: PostgreSQL's initdb is not installed (apt-get install postgresql-15)" >&2
    return 1
}

# services_as CMD...: runs CMD as the services' user (knobby-db when root).
services_as() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u "$KNOBBY_DB_USER" -- "$@"
    else
        "$@"
    fi
}

services_user() {
    [ "$(id -u)" -eq 0 ] || return 0
    if ! id "$KNOBBY_DB_USER" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$KNOBBY_DB_USER"
    fi
}

services_postgres() {
    echo "host=127.0.0.1 port=$2 user=$KNOBBY_DB_USER dbname=$KNOBBY_DB_NAME"
}

services_start() {
    local dir="$1" pgport="$2" redisport="$3" bin
    bin="$(services_bindir)" || return 1
    services_user
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown "$KNOBBY_DB_USER" "$dir"
        chmod 700 "$dir"
        if ! services_as test -w "$dir"; then
            echo "knobby: $dir cannot be reached by the user $KNOBBY_DB_USER (a folder above it is closed to others)" >&2
            return 1
        fi
    fi
    if [ ! -f "$dir/postgres/PG_VERSION" ]; then
        services_as "$bin/initdb" -D "$dir/postgres" -U "$KNOBBY_DB_USER" --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 || {
            echo "knobby: initdb failed; see $dir/initdb.log" >&2
            tail -5 "$dir/initdb.log" >&2
            return 1
        }
    fi
    services_as mkdir -p "$dir/run" "$dir/redis"
    # Loopback only, its socket in the data folder: nothing of it is open to the network.
    if ! services_as "$bin/pg_ctl" -D "$dir/postgres" -l "$dir/postgres.log" -w -t 60 \
        -o "-p $pgport -k $dir/run -c listen_addresses=127.0.0.1 -c fsync=${KNOBBY_PG_FSYNC:-on}" start >/dev/null; then
        echo "knobby: PostgreSQL did not start on port $pgport; see $dir/postgres.log" >&2
        tail -5 "$dir/postgres.log" >&2
        return 1
    fi
    if ! services_as "$bin/psql" -h 127.0.0.1 -p "$pgport" -U "$KNOBBY_DB_USER" -d postgres -tAc \
        "SELECT 1 FROM pg_database WHERE datname = '$KNOBBY_DB_NAME'" | grep -q 1; then
        services_as "$bin/createdb" -h 127.0.0.1 -p "$pgport" -U "$KNOBBY_DB_USER" "$KNOBBY_DB_NAME"
    fi
    # The boards in Redis are rebuilt from PostgreSQL at every start: nothing to keep on disk.
    if ! services_as redis-server --bind 127.0.0.1 --port "$redisport" --dir "$dir/redis" --save "" --appendonly no \
        --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/redis.log"; then
        echo "knobby: Redis did not start on port $redisport; see $dir/redis.log" >&2
        return 1
    fi
    local i
    for i in $(seq 100); do
        redis-cli -h 127.0.0.1 -p "$redisport" ping 2>/dev/null | grep -q PONG && return 0
        sleep 0.1
    done
    echo "knobby: Redis does not answer on port $redisport; see $dir/redis.log" >&2
    return 1
}

services_stop() {
    local dir="$1" bin
    bin="$(services_bindir)" || return 1
    if [ -f "$dir/redis.pid" ]; then
        kill "$(cat "$dir/redis.pid")" 2>/dev/null || true
    fi
    if [ -f "$dir/postgres/postmaster.pid" ]; then
        services_as "$bin/pg_ctl" -D "$dir/postgres" -m fast -w stop >/dev/null 2>&1 || true
    fi
}

# services_free_port: a TCP port on 127.0.0.1 that nothing listens on now.
services_free_port() {
    local p
    while :; do
        p=$((20000 + RANDOM % 30000))
        (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return 0; }
    done
}
