#!/usr/bin/env bash
# Builds every test with ASan+UBSan and runs them all. The servers the tests
# need (a private Firebird, a private MariaDB) are started by CTest fixtures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

build="${OXBRIN_TEST_BUILD:-build-asan}"
cmake -S . -B "$build" -G Ninja -DOXBRIN_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo -UOXBRIN_FOLDERS >/dev/null
cmake --build "$build" -j"$(nproc)"

# intercept_tls_get_addr=0: GCC 12's LeakSanitizer takes a dynamic TLS block
# (the Firebird client's) that its allocator placed 16 bytes into a page for
# an old glibc's block header, records a range of garbage and crashes its
# leak check at exit; the blocks stay reachable through glibc's own table.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"

# The threaded units once more under ThreadSanitizer (tests labelled
# "threaded"). OXBRIN_SKIP_TSAN=1 leaves this stage out.
if [ "${OXBRIN_SKIP_TSAN:-0}" != 1 ] && [ $# -eq 0 ]; then
  tsan="${OXBRIN_TSAN_BUILD:-build-tsan}"
  cmake -S . -B "$tsan" -G Ninja -DOXBRIN_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -UOXBRIN_FOLDERS >/dev/null
  cmake --build "$tsan" -j"$(nproc)" --target log_test storage_test service_test db_pool_test \
    app_service_test app_db_test
  TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$root/tests/tsan.supp:halt_on_error=1}" \
    ctest --test-dir "$tsan" --output-on-failure -j"$(nproc)" -L threaded
fi

# A Release build of everything, as a user makes it (default generator, no
# sanitizer), so that warnings only the optimiser finds fail the test
# command; the same build then makes the Debian package, which is unpacked,
# checked and run (tests labelled "package"). OXBRIN_SKIP_RELEASE=1 leaves
# this stage out.
if [ "${OXBRIN_SKIP_RELEASE:-0}" != 1 ] && [ $# -eq 0 ]; then
  release="${OXBRIN_RELEASE_BUILD:-build-release}"
  cmake -S . -B "$release" -DCMAKE_BUILD_TYPE=Release -UOXBRIN_FOLDERS >/dev/null
  cmake --build "$release" -j"$(nproc)"
  ctest --test-dir "$release" --output-on-failure -L package
fi

# Every fuzz target for 30 s (clang build of its own, scripts/fuzz.sh).
# OXBRIN_SKIP_FUZZ=1 leaves this stage out.
if [ "${OXBRIN_SKIP_FUZZ:-0}" != 1 ] && [ $# -eq 0 ]; then
  bash scripts/fuzz.sh 30
fi

# The Windows programs cross-built with mingw-w64, 64-bit and 32-bit, and
# the tests of platform, log, service and storage with the stand-in agent
# as a real service, all under Wine. OXBRIN_SKIP_WINE=1 leaves this stage
# out.
if [ "${OXBRIN_SKIP_WINE:-0}" != 1 ] && [ $# -eq 0 ]; then
  bash scripts/wine-test.sh
fi
