#!/usr/bin/env bash
# Runs the demo: installs what is missing, builds OxbrinGUI (optimised, with debug info) into
# build/, puts a demo Oxbrin.ini beside the program when there is none, and
# opens the window.
#
# With a display the window opens there and the script ends when it is
# closed. Without one the window runs under a virtual X server; once it has
# settled a screenshot is saved and its path printed, and the script ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

build="${OXBRIN_RUN_BUILD:-build}"
# -UOXBRIN_FOLDERS: a build folder made before a new subsystem folder came
# must not keep the old list.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXBRIN_SANITIZE=none -UOXBRIN_FOLDERS >/dev/null
targets=(OxbrinGUI)
# The stand-in agent sits beside the window program, as on a real machine.
[ -f agent/CMakeLists.txt ] && targets+=(Oxbrin)
cmake --build "$build" -j2 --target "${targets[@]}"
bin="$root/$build/bin"

# ---- demo settings file ---------------------------------------------------
ini="$bin/Oxbrin.ini"
if [ ! -f "$ini" ]; then
  cat >"$ini" <<'INI'
[HTTPServer]
ServerAddr=0.0.0.0
ServerPort=8085
GUID=3f2b8c1e-5d4a-4e7b-9a61-0c8d2e4f7a19
UseCorvenaSSH=1
Debuglog=0
OxDifAddr=
OxDifPort=
[StdAgent]
Host=127.0.0.1
Port=8080
[DBConnection]
Database=
Protocol=TCPIP
Server=127.0.0.1
Port=3050
CharacterSet=UTF8
PageSize=16384
UserName=SYSDBA
Password=masterkey
VendorLib32=libfbclient.so.2
VendorLib64=
[Service]
ServiceName=Demo
ServiceDisplayName=Oxbrin demo
ServiceDescription=Oxbrin agent of the demo
INI
  echo "run: wrote the demo settings $ini" >&2
fi

# ---- demo database ----------------------------------------------------------
# A private Firebird server of the demo (files under $build/demo-db) with a
# database made from db/schema/main.sql and the demo's own data
# (scripts/demo-seed.sql: a current department and its published tunnel
# address). A server still running from an earlier run is reused, a stopped
# one is started again (on its old port when that is free), and an existing
# database is kept. Stop it with
#   bash scripts/firebird-server.sh stop $build/demo-db
demo="$root/$build/demo-db"
mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
bash scripts/firebird-server.sh start "$demo" >/dev/null
# shellcheck disable=SC1091
. "$demo/server.env"
demo_db="$demo/main.fdb"
if [ ! -f "$demo_db" ]; then
  cat db/schema/main.sql scripts/demo-seed.sql >"$demo/demo-schema.sql"
  bash scripts/firebird-server.sh create-db "$demo" "$demo_db" "$demo/demo-schema.sql" >/dev/null
  echo "run: created the demo database $demo_db" >&2
fi

# Sets one key of the [DBConnection] section of the demo Oxbrin.ini, keeping
# every other line.
set_db_key() {
  DEMO_KEY="$1" DEMO_VALUE="$2" awk '
    BEGIN { k = ENVIRON["DEMO_KEY"]; v = ENVIRON["DEMO_VALUE"] }
    function flush() { if (insec && !done) { print k "=" v; done = 1 } }
    /^[[:space:]]*\[/ { flush(); insec = (tolower($0) ~ /^[[:space:]]*\[dbconnection\]/) }
    insec && tolower($0) ~ ("^[[:space:]]*" tolower(k) "[[:space:]]*=") { print k "=" v; done = 1; next }
    { print }
    END { if (!done) { if (!insec) print "[DBConnection]"; print k "=" v } }
  ' "$ini" >"$ini.tmp" && mv -f "$ini.tmp" "$ini"
}
set_db_key Database "$demo_db"
set_db_key Protocol TCPIP
set_db_key Server "$FB_HOST"
set_db_key Port "$FB_PORT"
set_db_key UserName "$FB_USER"
set_db_key Password "$FB_PASSWORD"
echo "run: demo database $FB_HOST/$FB_PORT:$demo_db" >&2

# ---- the window ---------------------------------------------------------------
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/OxbrinGUI"
fi

shots="$root/$build/screenshots"
mkdir -p "$shots"
shot="$shots/oxbrin-window.png"
rm -f "$shot"
export OXBRIN_RUN_BIN="$bin" OXBRIN_RUN_SHOT="$shot"
# Inside the virtual X server: start the window with the start-up probe, wait
# until it has painted and the first refreshes are through, take the
# screenshot, then close the window through the probe.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  work="$(mktemp -d)"
  trap "rm -rf \"$work\"" EXIT
  mkfifo "$work/in"
  OXBRIN_STARTUP_PROBE=1 "$OXBRIN_RUN_BIN/OxbrinGUI" <"$work/in" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3>"$work/in"
  for _ in $(seq 1 300); do
    grep -q "startup-probe: shown" "$work/out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; echo "run: the window did not start" >&2; exit 1; }
    sleep 0.1
  done
  grep -q "startup-probe: shown" "$work/out" || { echo "run: the window did not show" >&2; exit 1; }
  sleep 1.5  # the service state and the published address refresh every 500 ms
  import -window root "$OXBRIN_RUN_SHOT"
  echo close >&3
  exec 3>&-
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
'
echo "run: screenshot of the window: $shot"
