#!/usr/bin/env bash
# Runs two KV17 binaries with --json and --html on every example, every bench
# corpus and every end-to-end fixture, and compares the report, the record and
# the view of each pair byte for byte. Prints each case that differs; exits 1
# if any does.
# Usage: bench/compare_results.sh path/to/reference/KV17 path/to/KV17
set -uo pipefail
ref=$(realpath "${1:?usage: compare_results.sh REFERENCE_KV17 KV17}")
new=$(realpath "${2:?usage: compare_results.sh REFERENCE_KV17 KV17}")
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cases=()
for d in "$here"/examples/*/ "$here"/tests/e2e/fixtures/*/; do
  [[ -f $d/corpus.txt && -f $d/parameters.txt ]] && cases+=("$d/corpus.txt $d/parameters.txt")
done
b=$here/bench
for c in small grammar40 long scale20 scale40 scale80 grammar80 grammar80x; do
  case $c in
    scale*) p=scale.parameters.txt ;;
    grammar80) p=grammar80.parameters.txt ;;
    *) p=parameters.txt ;;
  esac
  cases+=("$b/$c.corpus.txt $b/$p")
done
cases+=("$b/grammar40.corpus.txt $b/purge.parameters.txt")
cases+=("$b/identical.corpus.txt $b/identical10k.parameters.txt")
cases+=("$b/identical.corpus.txt $b/identical20k.parameters.txt")
cases+=("$b/heavy.corpus.txt $b/heavy.parameters.txt")
run() { # binary dir corpus params
  mkdir -p "$2"
  (cd "$2" && SOURCE_DATE_EPOCH=0 "$1" --json r.json --html r.html "$3" "$4" r.txt r.tex \
    >stdout 2>stderr; echo $? >status)
  # The command line names the binary; the record and view hold it.
  sed -i "s#$1#KV17#g" "$2"/r.json "$2"/r.html 2>/dev/null
  # Timings in the report differ from run to run.
  sed -i "/time.* seconds/d" "$2"/r.txt 2>/dev/null
}
bad=0 n=0
for c in "${cases[@]}"; do
  read -r corpus params <<<"$c"
  n=$((n + 1))
  run "$ref" "$out/a$n" "$corpus" "$params" &
  run "$new" "$out/b$n" "$corpus" "$params" &
  wait
  if ! diff -r -q "$out/a$n" "$out/b$n" >/dev/null; then
    echo "differs: $corpus $params"
    diff -r -q "$out/a$n" "$out/b$n" | head -5
    bad=1
  fi
done
echo "$n cases compared"
exit $bad
