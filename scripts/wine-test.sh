#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 (64-bit and 32-bit,
# static) and runs their tests under Wine in a prefix of this run's own.
#
#   bash scripts/wine-test.sh [64] [32]      (default: both)
#
# service_test runs the stand-in agent as a real service of Wine's manager
# (install, start, the HTTP switch, stop, uninstall).
# Each test program must print GoogleTest's summary line: a 32-bit program
# under a Wine without its 32-bit loader prints nothing and exits 0, which
# must not count as a pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

arches=("$@")
[ ${#arches[@]} -eq 0 ] && arches=(64 32)

# The database layer and the units over it (photos with oxbrin-photos,
# publish) are built too; of their tests only db_unit_test runs here, as the
# others need the client library and the server. autoconfig stays out:
# pugixml comes only as a host library, with no sources to build it here.
folders="platform;log;service;db;storage;photos;publish;settings;agent;tools;tests"
test_dirs="platform;log;service;storage;db"
targets=(platform_test log_test storage_test service_test db_unit_test Oxbrin oxbrin-sc
         oxbrin-photos oxbrin_publish)

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${OXBRIN_WINE_PREFIX:-$root/build-wine/prefix}"

cleanup() { wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

# A fresh prefix: wineboot returns while Wine still sets itself up, and a
# service started before that is over fails (1053/1055): wait for it.
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1
wineserver -w

failed=0
summary=()
for arch in "${arches[@]}"; do
  case "$arch" in
    64) toolchain=cmake/mingw-w64-x86_64.cmake ;;
    32) toolchain=cmake/mingw-w64-i686.cmake ;;
    *) echo "wine-test: unknown architecture $arch" >&2; exit 2 ;;
  esac
  build="build-win$arch"
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DOXBRIN_FOLDERS="$folders" -DOXBRIN_WINDOWS_TEST_DIRS="$test_dirs" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

  for exe in "$build"/bin/*_test.exe; do
    name="$(basename "$exe" .exe)"
    log="$build/$name.wine.log"
    set +e
    wine "$exe" >"$log" 2>&1
    code=$?
    set -e
    passed="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -1)"
    if [ "$code" -ne 0 ] || [ -z "$passed" ] || grep -q '^\[  FAILED  \]' "$log"; then
      echo "wine-test: $arch-bit $name FAILED (exit $code)" >&2
      tail -n 40 "$log" >&2
      failed=$((failed + 1))
      summary+=("$arch-bit $name: failed")
    else
      summary+=("$arch-bit $name: $passed tests passed")
    fi
  done
done

printf 'wine-test: %s\n' "${summary[@]}"
[ "$failed" -eq 0 ]
