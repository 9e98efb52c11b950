#!/usr/bin/env bash
# Wall time and peak memory of the many-sentence case (grammar80: 96 New
# patterns, one New pattern per alignment) with --jobs 1, 4 and 8, measured
# side by side in one session: the runs take turns, REPEAT rounds (default
# 7), and the median of each is printed with its ratio to --jobs 1, and the
# peak resident memory (the largest of the rounds) with its ratio; wall time
# in milliseconds, since a step of 1 ms is 4% of --jobs 8.
# Usage: bench/parallel.sh [path/to/KV17 [jobs ...]]   (default build/KV17; 1 4 8)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kv17=$(realpath "${1:-$here/../build/KV17}")
shift $(($# > 0 ? 1 : 0))
jobs_list=${*:-1 4 8}
repeat=${REPEAT:-7}
corpus=$here/grammar80.corpus.txt
params=$here/grammar80.parameters.txt
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for round in $(seq "$repeat"); do
  for j in $jobs_list; do
    start=$EPOCHREALTIME
    SOURCE_DATE_EPOCH=0 /usr/bin/time -f "%M" -o "$out/mem.$j.$round" \
      "$kv17" --jobs "$j" "$corpus" "$params" "$out/r.$j.txt" "$out/r.$j.tex" >/dev/null
    end=$EPOCHREALTIME
    echo "$start $end $(cat "$out/mem.$j.$round")" | awk '{printf "%.4f %d\n", $2 - $1, $3}' \
      >"$out/time.$j.$round"
  done
done
# Every job count must have written the same report.
first=${jobs_list%% *}
for j in $jobs_list; do
  cmp -s "$out/r.$first.txt" "$out/r.$j.txt" || { echo "the report of --jobs $j differs" >&2; exit 1; }
done

echo "$(basename "$(dirname "$kv17")")/KV17 on grammar80, median of $repeat rounds, $(nproc) cores"
printf "%-8s %10s %8s %12s %8s\n" jobs "wall ms" speedup "peak kB" memory
base_time="" base_mem=""
for j in $jobs_list; do
  median=$(cat "$out"/time."$j".* | awk '{print $1}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  peak=$(cat "$out"/time."$j".* | awk '{print $2}' | sort -n | tail -1)
  [ -z "$base_time" ] && base_time=$median && base_mem=$peak
  awk -v j="$j" -v t="$median" -v m="$peak" -v bt="$base_time" -v bm="$base_mem" \
    'BEGIN {printf "%-8s %10.1f %7.2fx %12d %7.2fx\n", j, 1000 * t, (t > 0 ? bt / t : 0), m, m / bm}'
done
