#!/usr/bin/env bash
# Runs KV17 on every example under examples/ and checks each run ends with
# status 0. Usage: examples/run_all.sh path/to/KV17
set -u
kv17=${1:?usage: run_all.sh path/to/KV17}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for corpus in "$here"/*/corpus.txt; do
  [ -e "$corpus" ] || continue
  dir=$(dirname "$corpus")
  name=$(basename "$dir")
  if SOURCE_DATE_EPOCH=0 "$kv17" "$corpus" "$dir/parameters.txt" "$out/$name.report.txt" "$out/$name.tex"; then
    echo "ok: $name"
  else
    echo "FAILED (status $?): $name" >&2
    status=1
  fi
done
exit $status
