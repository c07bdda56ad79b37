#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build folder of their own and
# runs each for a given time.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (default 30 s, every *_fuzz)
#
# Each target starts from its seed corpus (fuzz/corpus/<target>, never
# changed here) plus what earlier runs found (<build>/corpus/<target>);
# an input that breaks a property or crashes lands in
# <build>/artifacts/<target>/ and the script exits non-zero. OXBRIN_FUZZ_BUILD
# names the build folder (default build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds="${1:-30}"
shift || true
all=(profile_fuzz storage_paths_fuzz classic_agent_fuzz debuglog_query_fuzz mysql_text_fuzz)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

build="${OXBRIN_FUZZ_BUILD:-build-fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DOXBRIN_FUZZ=ON -DOXBRIN_SANITIZE=none \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOXBRIN_FOLDERS="platform;log;service;db;storage;settings;autoconfig;agent" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  log="$build/$t.log"
  if "$build/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$t" \
      >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz: $t ran ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    echo "fuzz: $t FOUND A FAULT (see $log and $artifacts)" >&2
    tail -30 "$log" >&2
    failed+=("$t")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: faults in ${failed[*]}" >&2; exit 1; }
