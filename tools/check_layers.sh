#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a higher layer (or of another
# folder of its own layer). The layers are listed in tools/layers.txt.
# Usage: tools/check_layers.sh [path/to/src]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${1:-$here/../src}
declare -A rank
n=0
while read -r line; do
  case $line in '' | '#'*) continue ;; esac
  for folder in $line; do rank[$folder]=$n; done
  n=$((n + 1))
done <"$here/layers.txt"
status=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  case $rel in */*) from=${rel%%/*} ;; *) from= ;; esac
  if [ -n "$from" ] && [ -z "${rank[$from]+set}" ]; then
    echo "$rel: folder $from is not listed in tools/layers.txt"
    status=1
    continue
  fi
  while IFS= read -r to; do
    [ "$to" = "$from" ] && continue
    if [ -z "${rank[$to]+set}" ]; then
      echo "$rel: includes from $to, which is not listed in tools/layers.txt"
      status=1
    elif [ -n "$from" ] && [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
      echo "$rel: $from may not include $to"
      status=1
    fi
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)/.*|\1|p' "$file")
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
exit $status
