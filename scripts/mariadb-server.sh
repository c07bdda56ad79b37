#!/usr/bin/env bash
# A private MariaDB server on 127.0.0.1:9312, the peer of the ctSphinx
# connection kind (a search daemon speaking the MySQL protocol on that port).
#
#   mariadb-server.sh start ROOT [INIT_SQL]   start (or reuse) the server whose
#                                             files live under ROOT, then run
#                                             INIT_SQL through it when given
#   mariadb-server.sh stop ROOT               stop the server started from ROOT
#
# The server runs without grant tables, so any user name without a password
# is let in, exactly like the search daemon it stands in for. Nothing outside
# ROOT is touched: no systemd, no /etc, no /run/mysqld. Works as root (the
# server is then told --user=root) and as an ordinary user.
#
# start is idempotent: a server already running from ROOT is reused. When the
# port is held by a MariaDB started from another ROOT (another build folder),
# that one is borrowed and left running by stop. When the port is held by
# anything else, start fails with a clear message instead of waiting.
set -euo pipefail

PORT=9312
HOST=127.0.0.1
START_BOUND_S=60   # the server answers within 1-3 s; this is the give-up bound
STOP_BOUND_S=10    # SIGTERM first, SIGKILL when it is still alive after this

usage() {
  echo "usage: $0 start ROOT [INIT_SQL] | stop ROOT" >&2
  exit 64
}

[ $# -ge 2 ] || usage
cmd="$1"
root="$2"
init_sql="${3:-}"
mkdir -p "$root"
root="$(cd "$root" && pwd)"
data="$root/data"
launch_pid="$root/launch.pid"
borrowed="$root/borrowed"
log="$root/mariadbd.log"

# A Unix socket path is limited to 107 bytes; a deep ROOT gets one in /tmp.
sock="$root/mysqld.sock"
if [ ${#sock} -gt 100 ]; then
  sock="/tmp/oxbrin-mariadb-$(printf '%s' "$root" | md5sum | cut -c1-12).sock"
fi

# One start or stop at a time on this machine: two build folders share 9312.
lock="/tmp/oxbrin-mariadb-$PORT.lock"
exec 9>"$lock"
flock -w 120 9 || { echo "mariadb-server: cannot lock $lock" >&2; exit 1; }

# Alive means running and not a zombie waiting to be reaped.
alive() {
  local pid="$1" state
  state="$(ps -o stat= -p "$pid" 2>/dev/null || true)"
  [ -n "$state" ] && [ "${state:0:1}" != "Z" ]
}

ping_tcp() {
  mariadb-admin --no-defaults --protocol=TCP -h "$HOST" -P "$PORT" \
    --connect-timeout=2 ping >/dev/null 2>&1
}

port_busy() {
  ss -Htln "sport = :$PORT" 2>/dev/null | grep -q .
}

run_sql() {
  [ -n "$init_sql" ] || return 0
  mariadb --no-defaults --protocol=TCP -h "$HOST" -P "$PORT" --connect-timeout=5 \
    <"$init_sql"
}

our_pid() {
  [ -s "$launch_pid" ] || return 1
  local pid
  pid="$(cat "$launch_pid")"
  alive "$pid" || return 1
  echo "$pid"
}

start() {
  if pid="$(our_pid)" && ping_tcp; then
    run_sql
    echo "mariadb-server: reusing pid $pid on $HOST:$PORT"
    return 0
  fi
  rm -f "$launch_pid" "$borrowed"

  if port_busy; then
    if ping_tcp; then
      # Another build folder's server: use it, never stop it.
      touch "$borrowed"
      run_sql
      echo "mariadb-server: borrowing the MariaDB already on $HOST:$PORT"
      return 0
    fi
    echo "mariadb-server: port $PORT is in use by another program" >&2
    exit 1
  fi

  local user_opt=()
  [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
  local size_opts=(--innodb-log-file-size=4M --innodb-buffer-pool-size=16M)

  if [ ! -d "$data/mysql" ]; then
    rm -rf "$data"
    if ! mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$data" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      "${size_opts[@]}" >"$root/install.log" 2>&1; then
      echo "mariadb-server: mariadb-install-db failed:" >&2
      tail -20 "$root/install.log" >&2
      rm -rf "$data"
      exit 1
    fi
  fi
  mkdir -p "$root/tmp"

  # Detached, output to a file (a CTest fixture waits for its pipes to
  # close), and without the lock descriptor, which would outlive this script.
  setsid mariadbd --no-defaults "${user_opt[@]}" --datadir="$data" \
    --socket="$sock" --port="$PORT" --bind-address="$HOST" \
    --pid-file="$root/mariadbd.pid" --log-error="$log" --tmpdir="$root/tmp" \
    --skip-grant-tables --skip-name-resolve --skip-log-bin \
    "${size_opts[@]}" </dev/null >>"$log" 2>&1 9>&- &
  local pid=$!
  echo "$pid" >"$launch_pid"

  local deadline=$((SECONDS + START_BOUND_S))
  until ping_tcp; do
    if ! alive "$pid"; then
      echo "mariadb-server: mariadbd exited during start-up:" >&2
      tail -20 "$log" >&2
      rm -f "$launch_pid"
      exit 1
    fi
    if [ $SECONDS -ge $deadline ]; then
      echo "mariadb-server: no answer on $HOST:$PORT after ${START_BOUND_S}s" >&2
      kill -KILL "$pid" 2>/dev/null || true
      rm -f "$launch_pid"
      exit 1
    fi
    sleep 0.1
  done
  run_sql
  echo "mariadb-server: pid $pid on $HOST:$PORT, files in $root"
}

stop() {
  if [ -e "$borrowed" ]; then
    rm -f "$borrowed"
    echo "mariadb-server: left the borrowed server running"
    return 0
  fi
  local pid
  if ! pid="$(our_pid)"; then
    rm -f "$launch_pid"
    echo "mariadb-server: not running"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  local deadline=$((SECONDS + STOP_BOUND_S))
  while alive "$pid" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  if alive "$pid"; then
    kill -KILL "$pid" 2>/dev/null || true
    deadline=$((SECONDS + 5))
    while alive "$pid" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  fi
  rm -f "$launch_pid" "$root/mariadbd.pid"
  [ "$sock" = "$root/mysqld.sock" ] || rm -f "$sock"
  echo "mariadb-server: stopped pid $pid"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
