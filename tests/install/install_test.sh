#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: the
# program (which runs and knows its version), its manual page, and the
# examples, one of which runs from where it was installed.
#   install_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail
cmake=$1 build=$2 version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install test: $*" >&2; exit 1; }
[ -x "$prefix/bin/KV17" ] || fail "no bin/KV17"
[ -f "$prefix/share/man/man1/KV17.1" ] || fail "no share/man/man1/KV17.1"
docs=$prefix/share/doc/KV17
[ -f "$docs/README.md" ] || fail "no README under share/doc/KV17"
[ "$("$prefix/bin/KV17" --version)" = "KV17 $version" ] || fail "--version is not KV17 $version"
for example in grammar brackets inference windows xml; do
  [ -f "$docs/examples/$example/corpus.txt" ] || fail "no example $example"
done
cd "$prefix"
"$prefix/bin/KV17" "$docs/examples/grammar/corpus.txt" "$docs/examples/grammar/parameters.txt" \
  report.txt report.tex || fail "the installed grammar example did not run"
grep -q "END OF PROCESSING" report.txt || fail "the installed run wrote no full report"
