#!/usr/bin/env bash
# Measures what writing the JSON record and the HTML view costs: the
# instructions of the grammar example under callgrind without options, with
# --json, with --html and with both, and the share each adds.
# Usage: bench/results_overhead.sh path/to/KV17
set -euo pipefail
kv17=${1:?usage: results_overhead.sh path/to/KV17}
here=$(cd "$(dirname "$0")/.." && pwd)
example=$here/examples/grammar
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {
  SOURCE_DATE_EPOCH=0 valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
    "$kv17" "$@" "$example/corpus.txt" "$example/parameters.txt" "$out/r.txt" "$out/r.tex" \
    2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
base=$(count)
printf '%-22s %12s\n' "options" "instructions"
printf '%-22s %12s\n' "(none)" "$base"
for opts in "--json" "--html" "--json --html"; do
  args=()
  for o in $opts; do args+=("$o" "$out/r${o#--}"); done
  n=$(count "${args[@]}")
  printf '%-22s %12s  +%s%%\n' "$opts" "$n" "$(awk -v a="$n" -v b="$base" 'BEGIN{printf "%.1f", (a-b)*100/b}')"
done
