#!/usr/bin/env bash
# Runs KV17 under valgrind; any memory error or leak fails. By default on the
# first example; given a corpus and a parameters file (and options for KV17
# after them), on those.
# Usage: valgrind_example.sh path/to/KV17 [CORPUS PARAMETERS [OPTION ...]]
set -euo pipefail
kv17=${1:?usage: valgrind_example.sh path/to/KV17 [CORPUS PARAMETERS [OPTION ...]]}
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
corpus=${2:-$here/examples/grammar/corpus.txt}
parameters=${3:-$here/examples/grammar/parameters.txt}
shift $(($# > 3 ? 3 : $#))
SOURCE_DATE_EPOCH=0 valgrind --quiet --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99 \
  "$kv17" "$@" "$corpus" "$parameters" "$out/report.txt" "$out/report.tex"
echo "valgrind: no errors, no leaks ($(basename "$corpus") $*)"
