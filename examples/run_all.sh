#!/usr/bin/env bash
# Runs KV17 on every example under examples/ and checks each run ends with
# status 0. Usage: examples/run_all.sh path/to/KV17 [output-folder]
# With an output folder, each example's report, JSON record and HTML view
# are kept there (NAME.report.txt, NAME.json, NAME.html); without one they go
# to a temporary folder that is removed at the end.
set -u
kv17=${1:?usage: run_all.sh path/to/KV17 [output-folder]}
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ge 2 ]; then
  out=$2
  mkdir -p "$out" || exit 1
else
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
status=0
for corpus in "$here"/*/corpus.txt; do
  [ -e "$corpus" ] || continue
  dir=$(dirname "$corpus")
  name=$(basename "$dir")
  if SOURCE_DATE_EPOCH=0 "$kv17" --json "$out/$name.json" --html "$out/$name.html" \
    "$corpus" "$dir/parameters.txt" "$out/$name.report.txt" "$out/$name.tex"; then
    echo "ok: $name"
  else
    echo "FAILED (status $?): $name" >&2
    status=1
  fi
done
[ $# -ge 2 ] && echo "reports, records and views are in $out"
exit $status
