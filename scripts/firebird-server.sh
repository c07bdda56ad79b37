#!/usr/bin/env bash
# A private Firebird 3 server on loopback, for the tests and the demo.
#
#   firebird-server.sh start  DIR [PORT]  start a server rooted in DIR (created
#                                         when missing) on PORT, or on the port
#                                         it used before, or on a free one
#   firebird-server.sh stop   DIR         stop it (SIGTERM, SIGKILL after 5 s)
#   firebird-server.sh kill   DIR         end it at once (SIGKILL)
#   firebird-server.sh status DIR         exit 0 when it runs, 1 when not
#   firebird-server.sh create-db DIR PATH [SCHEMA]
#                                         create the database PATH (UTF8) on
#                                         that server and run SCHEMA in it
#                                         (default: db/schema/main.sql)
#   firebird-server.sh drop-db DIR PATH   drop that database
#
# DIR/server.env holds what clients need, as shell assignments:
#   FB_HOST, FB_PORT, FB_USER, FB_PASSWORD, FB_PID, FB_ROOT
# The server runs /usr/sbin/firebird with FIREBIRD=DIR/root, its own
# firebird.conf (RemoteServicePort, RemoteBindAddress = 127.0.0.1, its own
# security database with SYSDBA), its own lock and temporary folders, and a
# copy of the character-set library so WIN1251 works. Nothing under /etc is
# touched and no system service is used.
set -euo pipefail

FB_LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
FB_BIN=/usr/sbin/firebird
ISQL=isql-fb
here="$(cd "$(dirname "$0")" && pwd)"
default_schema="$here/../db/schema/main.sql"

die() { echo "firebird-server: $*" >&2; exit 1; }

usage() { sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# True when the process exists and is not a zombie (a killed server may stay
# a zombie until PID 1 reaps it; that counts as dead).
alive() {
  local pid=$1 state
  [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 1
  state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ "$state" != "Z" ] && [ "$state" != "X" ]
}

# True when pid is our firebird server (guards against a reused pid).
is_ours() {
  local pid=$1 exe
  alive "$pid" || return 1
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
  [ "${exe% (deleted)}" = "$FB_BIN" ]
}

# Someone listens on the loopback TCP port.
port_busy() {
  ss -Hltn "sport = :$1" 2>/dev/null | grep -q .
}

# The listener on the port belongs to pid.
port_owned_by() {
  ss -Hltnp "sport = :$1" 2>/dev/null | grep -q "pid=$2,"
}

# Waits up to 5 s for nobody to listen on the port (a killed server's
# threads may still be closing its socket when the process already reads as
# dead).
wait_port_free() {
  local i
  for i in $(seq 1 100); do
    port_busy "$1" || return 0
    sleep 0.05
  done
  return 1
}

free_port() {
  local p i
  for i in $(seq 1 200); do
    p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    port_busy "$p" || { echo "$p"; return 0; }
  done
  die "no free port found"
}

load_env() {
  FB_HOST="" FB_PORT="" FB_USER="" FB_PASSWORD="" FB_PID="" FB_ROOT=""
  # shellcheck disable=SC1090
  [ -f "$1/server.env" ] && . "$1/server.env"
  return 0
}

write_env() {
  local dir=$1 tmp
  tmp=$(mktemp "$dir/server.env.XXXXXX")
  {
    echo "FB_HOST=127.0.0.1"
    echo "FB_PORT=$FB_PORT"
    echo "FB_USER=SYSDBA"
    echo "FB_PASSWORD=$FB_PASSWORD"
    echo "FB_PID=$FB_PID"
    echo "FB_ROOT=$FB_ROOT"
  } >"$tmp"
  mv -f "$tmp" "$dir/server.env"
}

prepare_root() {
  local root=$1 port=$2
  mkdir -p "$root/intl" "$root/lock" "$root/tmp"
  cp -f "$FB_LIB/firebird.msg" "$root/firebird.msg"
  cp -fL "$FB_LIB/plugins.conf" "$root/plugins.conf"
  cp -fL "$FB_LIB/fbtrace.conf" "$root/fbtrace.conf"
  # A real file, not a link: a linked library loads, but the character sets
  # it holds are then reported as not installed.
  cp -fL "$FB_LIB/intl/libfbintl.so" "$root/intl/libfbintl.so"
  cp -fL "$FB_LIB/intl/fbintl.conf" "$root/intl/fbintl.conf"
  : >"$root/databases.conf"
  cat >"$root/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
ServerMode = Super
EOF
}

fb_env() {
  local root=$1
  shift
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp" "$@"
}

create_security_db() {
  local root=$1 password=$2
  [ -f "$root/security3.fdb" ] && return 0
  # Through the embedded engine: no server is needed for this.
  printf "create database '%s';\ncreate user SYSDBA password '%s' using plugin Srp;\ncommit;\n" \
    "$root/security3.fdb" "$password" |
    fb_env "$root" "$ISQL" -q -user SYSDBA >"$root/isql-security.log" 2>&1 ||
    { cat "$root/isql-security.log" >&2; die "cannot create the security database"; }
}

cmd_start() {
  local dir=$1 want_port=${2:-}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  load_env "$dir"
  if is_ours "${FB_PID:-}"; then
    echo "firebird-server: already running (pid $FB_PID, port $FB_PORT)" >&2
    cat "$dir/server.env"
    return 0
  fi
  local root="$dir/root"
  local password=${FB_PASSWORD:-}
  if [ -z "$password" ] || [ ! -f "$root/security3.fdb" ]; then
    rm -rf "$root"
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
  fi
  local port=${want_port:-${FB_PORT:-}}
  local attempt
  for attempt in 1 2 3; do
    if [ -n "$want_port" ]; then
      wait_port_free "$port" || die "port $want_port is busy"
    elif [ -z "$port" ] || port_busy "$port"; then
      port=$(free_port)
    fi
    prepare_root "$root" "$port"
    create_security_db "$root" "$password"
    rm -f "$root/lock/"* 2>/dev/null || true
    FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp" \
      "$FB_BIN" </dev/null >"$dir/server.log" 2>&1 &
    local pid=$!
    # The port answers within a fraction of a second; wait up to 10 s for
    # our own process to own it.
    local i
    for i in $(seq 1 200); do
      alive "$pid" || break
      port_owned_by "$port" "$pid" && break
      sleep 0.05
    done
    if alive "$pid" && port_owned_by "$port" "$pid"; then
      FB_PORT=$port FB_PASSWORD=$password FB_PID=$pid FB_ROOT=$root
      write_env "$dir"
      cat "$dir/server.env"
      return 0
    fi
    kill -KILL "$pid" 2>/dev/null || true
    [ -n "$want_port" ] && break
    port=""
    echo "firebird-server: start attempt $attempt failed, trying another port" >&2
  done
  cat "$dir/server.log" >&2 || true
  die "the server did not start"
}

cmd_stop() {
  local dir=$1 graceful=$2
  load_env "$dir"
  local pid=${FB_PID:-}
  if ! is_ours "$pid"; then
    echo "firebird-server: not running" >&2
    return 0
  fi
  local i
  if [ "$graceful" = yes ]; then
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 50); do
      alive "$pid" || break
      sleep 0.1
    done
  fi
  if alive "$pid"; then
    # It sometimes ignores SIGTERM for a long time after a failed login.
    kill -KILL "$pid" 2>/dev/null || true
    for i in $(seq 1 100); do
      alive "$pid" || break
      sleep 0.05
    done
    alive "$pid" && die "pid $pid did not end"
  fi
  [ -z "${FB_PORT:-}" ] || wait_port_free "$FB_PORT" || die "port $FB_PORT is still taken"
  return 0
}

cmd_status() {
  local dir=$1
  load_env "$dir"
  if is_ours "${FB_PID:-}"; then
    echo "running: pid $FB_PID, port $FB_PORT"
    return 0
  fi
  echo "not running"
  return 1
}

absolute() {
  case "$1" in
    /*) echo "$1" ;;
    *) echo "$(pwd)/$1" ;;
  esac
}

cmd_create_db() {
  local dir=$1 path schema=${3:-$default_schema}
  path=$(absolute "$2")
  load_env "$dir"
  is_ours "${FB_PID:-}" || die "the server in $dir is not running"
  [ -f "$schema" ] || die "schema file $schema not found"
  [ -e "$path" ] && die "$path already exists; it is left as it is"
  mkdir -p "$(dirname "$path")"
  {
    printf "create database 'inet://127.0.0.1:%s/%s' user 'SYSDBA' password '%s' page_size 8192 default character set UTF8;\n" \
      "$FB_PORT" "$path" "$FB_PASSWORD"
    cat "$schema"
    printf "\ncommit;\n"
  } | fb_env "$FB_ROOT" "$ISQL" -q -b 2>&1 >/dev/null | { ! grep .; } || {
    # The database we just made, whose schema failed, is of no use.
    [ -e "$path" ] && cmd_drop_db "$dir" "$path" >/dev/null 2>&1
    die "creating $path failed"
  }
  echo "$path"
}

cmd_drop_db() {
  local dir=$1 path
  path=$(absolute "$2")
  load_env "$dir"
  is_ours "${FB_PID:-}" || die "the server in $dir is not running"
  printf "connect 'inet://127.0.0.1:%s/%s' user 'SYSDBA' password '%s';\ndrop database;\n" \
    "$FB_PORT" "$path" "$FB_PASSWORD" |
    fb_env "$FB_ROOT" "$ISQL" -q -b 2>&1 | { ! grep .; } || die "dropping $path failed"
}

[ $# -ge 2 ] || usage
command -v "$ISQL" >/dev/null || die "$ISQL not found (scripts/install-deps.sh installs it)"
[ -x "$FB_BIN" ] || die "$FB_BIN not found (scripts/install-deps.sh installs it)"
case "$1" in
  start) cmd_start "$2" "${3:-}" ;;
  stop) cmd_stop "$2" yes ;;
  kill) cmd_stop "$2" no ;;
  status) cmd_status "$2" ;;
  create-db) [ $# -ge 3 ] || usage; cmd_create_db "$2" "$3" "${4:-}" ;;
  drop-db) [ $# -ge 3 ] || usage; cmd_drop_db "$2" "$3" ;;
  *) usage ;;
esac
