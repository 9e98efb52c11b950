#!/usr/bin/env bash
# Measures KV17 on the benchmark cases of this folder: instructions counted by
# callgrind (the same on every run of the same binary), processor seconds
# (user + system) and peak resident memory of a plain run (the least of three). Given a second
# binary, measures it the same way and prints its figures beside the first's.
# Usage: bench/run.sh [path/to/KV17 [path/to/baseline/KV17 [case ...]]]
# (default build/KV17; cases default to all). Cases run side by side, at most
# BENCH_JOBS (default 6) at a time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kv17=$(realpath "${1:-$here/../build/KV17}")
base=${2:-}
[ -n "$base" ] && base=$(realpath "$base")
shift $(($# > 2 ? 2 : $#))
all="small grammar40 long purge scale20 scale40 scale80 grammar80 grammar80x heavy heavy1m identical10k identical20k"
cases=${*:-$all}
# BENCH_OUT names a folder that keeps the callgrind profiles and reports;
# BENCH_BASE_COUNTS a file of "case instructions" lines that stand for the
# second binary's counts (the baseline's, which callgrind takes long to
# count again).
if [ -n "${BENCH_OUT:-}" ]; then
  out=$BENCH_OUT
  mkdir -p "$out"
else
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi

# corpus and parameters of a case
inputs() {
  case $1 in
    purge) echo "grammar40.corpus.txt purge.parameters.txt" ;;
    scale*) echo "$1.corpus.txt scale.parameters.txt" ;;
    grammar80) echo "grammar80.corpus.txt grammar80.parameters.txt" ;;
    grammar80x) echo "grammar80x.corpus.txt parameters.txt" ;;
    heavy) echo "heavy.corpus.txt heavy.parameters.txt" ;;
    heavy1m) echo "heavy.corpus.txt heavy1m.parameters.txt" ;;
    identical*) echo "identical.corpus.txt $1.parameters.txt" ;;
    *) echo "$1.corpus.txt parameters.txt" ;;
  esac
}

# measure <binary> <tag> <case>: writes "<instructions> <seconds> <peak_kB>"
measure() {
  local bin=$1 tag=$2 c=$3 corpus params
  read -r corpus params <<<"$(inputs "$c")"
  local d=$out/$tag.$c
  mkdir -p "$d"
  local total=""
  # The instruction count of a binary never changes: BENCH_BASE_COUNTS may
  # name a file of "case instructions" lines for the second binary.
  if [ "$tag" = base ] && [ -n "${BENCH_BASE_COUNTS:-}" ]; then
    total=$(awk -v c="$c" '$1 == c {print $2}' "$BENCH_BASE_COUNTS")
  fi
  # One thread: a binary that searches independent New patterns on several
  # threads is measured with --jobs 1, the instructions of the search alone
  # (bench/parallel.sh measures the threads).
  local one=()
  "$bin" --help 2>/dev/null | grep -q -- '--jobs' && one=(--jobs 1)
  if [ -z "$total" ]; then
    SOURCE_DATE_EPOCH=0 valgrind --tool=callgrind --callgrind-out-file="$d/cg" \
      "$bin" "${one[@]}" "$here/$corpus" "$here/$params" "$d/r.txt" "$d/r.tex" >/dev/null 2>"$d/vg"
    total=$(grep -E '^summary:|^totals:' "$d/cg" | head -1 | awk '{print $2}')
  fi
  # Processor time and peak memory vary a little from run to run: the least
  # of three runs is taken for each.
  : >"$d/time"
  for _ in 1 2 3; do
    { /usr/bin/time -f '%U %S %M' env SOURCE_DATE_EPOCH=0 "$bin" "${one[@]}" "$here/$corpus" "$here/$params" \
      "$d/p.txt" "$d/p.tex" >/dev/null; } 2>"$d/one"
    tail -1 "$d/one" >>"$d/time"
  done
  awk -v t="$total" 'NR == 1 || $1 + $2 < s {s = $1 + $2} NR == 1 || $3 < p {p = $3}
    END {printf "%s %.2f %s\n", t, s, p}' "$d/time" >"$d/figures"
}
# A report with its processor-time figures masked.
mask() {
  sed -E 's/^(Sifting time( per item)? = )[^ ]*/\1#/'
}

export -f measure inputs
export here out

jobs=()
for c in $cases; do
  jobs+=("$kv17 new $c")
  [ -n "$base" ] && jobs+=("$base base $c")
done
printf '%s\n' "${jobs[@]}" | xargs -P "${BENCH_JOBS:-6}" -L 1 bash -c 'measure "$0" "$1" "$2"'

if [ -n "$base" ]; then
  printf '%-12s %15s %15s %7s %9s %9s %7s %9s %9s\n' case instructions baseline ratio \
    seconds baseline ratio peak_kB baseline
else
  printf '%-12s %15s %9s %9s\n' case instructions seconds peak_kB
fi
for c in $cases; do
  read -r ins sec peak <"$out/new.$c/figures"
  if [ -n "$base" ]; then
    read -r bins bsec bpeak <"$out/base.$c/figures"
    # The two binaries must write the same report.
    same=""
    cmp -s <(mask <"$out/new.$c/p.txt") <(mask <"$out/base.$c/p.txt") || same="  REPORTS DIFFER"
    awk -v c="$c" -v i="$ins" -v bi="$bins" -v s="$sec" -v bs="$bsec" -v p="$peak" \
      -v bp="$bpeak" -v same="$same" 'BEGIN {
        tr = s > 0 ? sprintf("%6.1fx", bs / s) : "      -"
        printf "%-12s %15s %15s %6.1fx %9s %9s %7s %9s %9s%s\n", c, i, bi, bi / i, s, bs, tr, p,
          bp, same }'
  else
    printf '%-12s %15s %9s %9s\n' "$c" "$ins" "$sec" "$peak"
  fi
done
