#!/usr/bin/env bash
# Measures KV17 on the benchmark corpora of this folder: instructions counted
# by callgrind (repeatable), the share of them spent in list bookkeeping, and
# peak resident memory. Usage: bench/run.sh [path/to/KV17]   (default build/KV17)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kv17=${1:-$here/../build/KV17}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Functions that only keep lists, positions and texts in order.
bookkeeping='compound::(renumber|get_int_pos_by_child|get_el_pos_by_child|get_el_pos_by_int_pos|child_at|this_is_last_child|find_by_name|append|precede|follow|extract_child|next|first|count_children)|symbol::row_pos|__memcmp|std::.*compare|operator==<char'
printf '%-10s %-22s %15s %12s %12s\n' case parameters instructions bookkeeping peak_kB
for case in small grammar40 long purge scale20 scale40 scale80; do
  corpus=$here/$case.corpus.txt
  params=$here/parameters.txt
  if [ "$case" = purge ]; then corpus=$here/grammar40.corpus.txt; params=$here/purge.parameters.txt; fi
  # The scaling cases run one cycle, so that only the number of Old patterns changes.
  case $case in scale*) params=$here/scale.parameters.txt ;; esac
  SOURCE_DATE_EPOCH=0 valgrind --tool=callgrind --callgrind-out-file="$out/cg.$case" \
    "$kv17" "$corpus" "$params" "$out/r.txt" "$out/r.tex" >/dev/null 2>"$out/vg.$case"
  total=$(grep -E '^summary:|^totals:' "$out/cg.$case" | head -1 | awk '{print $2}')
  book=$(callgrind_annotate --threshold=100 "$out/cg.$case" 2>/dev/null |
    grep -E "$bookkeeping" | awk '{gsub(",","",$1); s+=$1} END {print s+0}')
  share=$(awk -v b="$book" -v t="$total" 'BEGIN {printf "%.1f%%", 100*b/t}')
  peak=$( { /usr/bin/time -f '%M' env SOURCE_DATE_EPOCH=0 "$kv17" "$corpus" "$params" \
    "$out/r.txt" "$out/r.tex" >/dev/null; } 2>&1 | tail -1)
  printf '%-10s %-22s %15s %12s %12s\n' "$case" "$(basename "$params")" "$total" "$share" "$peak"
done
