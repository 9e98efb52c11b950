#!/usr/bin/env bash
# Runs KV17 on the first example under valgrind; any memory error or leak fails.
set -euo pipefail
kv17=${1:?usage: valgrind_example.sh path/to/KV17}
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
example=${2:-$here/examples/grammar}
SOURCE_DATE_EPOCH=0 valgrind --quiet --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99 \
  "$kv17" "$example/corpus.txt" "$example/parameters.txt" "$out/report.txt" "$out/report.tex"
echo "valgrind: no errors, no leaks ($(basename "$example"))"
