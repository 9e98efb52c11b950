#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each of them.
#   fuzz/run_fuzzers.sh --ci            each harness for 40 seconds on its seeds
#   fuzz/run_fuzzers.sh SECONDS [NAME]  each harness (or NAME) for SECONDS, in parallel
# Harnesses: loader, parameters, run_plain, run_features, run_settings (whole
# runs whose settings come from the input's first bytes).
# Findings are written to build-fuzz/findings/NAME/; keep each one (fixed) as a
# regression input under fuzz/regressions/NAME/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=40
only=""
if [ "${1:-}" = "--ci" ]; then shift; else seconds=${1:-1200}; only=${2:-}; fi
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKV17_FUZZ=ON -DKV17_SANITIZE=ON -DKV17_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for name in loader parameters run_plain run_features run_settings; do
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  work=build-fuzz/corpus/$name
  findings=build-fuzz/findings/$name
  mkdir -p "$work" "$findings"
  cp -n fuzz/seeds/$name/* "$work"/ 2>/dev/null || true
  cp -n fuzz/regressions/$name/* "$work"/ 2>/dev/null || true
  # Whole runs with fuzzed settings stay short: a small corpus is enough.
  max_len=12000
  [ "$name" = run_settings ] && max_len=3000
  ./build-fuzz/${name}_fuzzer "$work" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len="$max_len" -artifact_prefix="$findings/" -print_final_stats=1 \
    >"build-fuzz/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for name in loader parameters run_plain run_features run_settings; do
  [ -f build-fuzz/$name.log ] || continue
  echo "== $name: $(grep -E 'stat::number_of_executed_units' build-fuzz/$name.log | tail -1)"
  grep -E 'ERROR|SUMMARY|crash-|leak-|timeout-' build-fuzz/$name.log | head -5 || true
done
exit $status
