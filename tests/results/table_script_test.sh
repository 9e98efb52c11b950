#!/usr/bin/env bash
# Runs the example script that tabulates a results record on the grammar
# example's record: the table lists the whole parse first, and CR and CD
# recompute exactly from NSC and EC (--check), also where a figure is null
# (CR of an alignment with EC 0).
# Usage: table_script_test.sh path/to/KV17 path/to/source-tree
set -euo pipefail
kv17=$1
source=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
SOURCE_DATE_EPOCH=0 "$kv17" --json "$out/grammar.json" "$source/examples/grammar/corpus.txt" \
  "$source/examples/grammar/parameters.txt" "$out/report.txt" "$out/report.tex"
python3 "$source/examples/alignments_table.py" "$out/grammar.json" --check >"$out/table.txt"
cat "$out/table.txt"
# The best alignment line of the report, and the same figures in the table.
best=$(grep -m1 -E '^ID[0-9]+ : ' "$out/report.txt")
id=${best%% *}
nsc=$(sed -n 's/.*NSC = \([^,]*\),.*/\1/p' <<<"$best" | head -1)
row=$(sed -n 3p "$out/table.txt")
[[ $row == *" $id "* && $row == *" $nsc "* && $row == *FULL_A* ]] || {
  echo "the first row of the table is not $id with NSC $nsc (FULL_A)" >&2
  exit 1
}
# An Old pattern matched whole: EC 0, CR null.
printf '[ [ (a b) ] [ (a b) (c d) ] ]' >"$out/ec0.txt"
printf 'PARAMETERS COST_FACTOR 1.0 WINDOW_SIZE 10 FAIL_SCORE -20 HIT_STRUCTURE_ROWS 100 KEEP_ROWS 5 DRIVING_KEEP_ROWS 2 END_PARAMETERS' >"$out/ec0p.txt"
SOURCE_DATE_EPOCH=0 "$kv17" --json "$out/ec0.json" "$out/ec0.txt" "$out/ec0p.txt" "$out/r0.txt" \
  "$out/r0.tex"
grep -q '"CR":null' "$out/ec0.json" || { echo "no null CR in the EC 0 record" >&2; exit 1; }
python3 "$source/examples/alignments_table.py" "$out/ec0.json" --check
echo "table script: ok"
