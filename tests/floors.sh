#!/usr/bin/env bash
# Fails when a file under SRC includes a header of a folder on a floor above
# its own, of a folder the floors do not name, or of a room of another
# folder (SRC/floors.txt says which is which). Prints one line per fault:
# FILE: includes HEADER (why).
set -euo pipefail

if [[ $# -ne 1 || $1 == -h || $1 == --help ]]; then
  echo "usage: tests/floors.sh SRC  (checks SRC's includes against SRC/floors.txt)" >&2
  [[ $# -eq 1 ]] && exit 0 || exit 2
fi
src=$1
floors=$src/floors.txt
if [[ ! -r $floors ]]; then
  echo "floors.sh: $floors: cannot be read" >&2
  exit 2
fi

declare -A floor
n=0
while read -r line; do
  line=${line%%#*}
  [[ -z ${line// /} ]] && continue
  n=$((n + 1))
  for folder in $line; do floor[$folder]=$n; done
done <"$floors"

faults=0
fault() {
  echo "$1: includes $2 ($3)"
  faults=$((faults + 1))
}

while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  own=$(dirname "$rel")
  if [[ -z ${floor[$own]:-} ]]; then
    echo "$rel: its folder $own stands on no floor"
    faults=$((faults + 1))
    continue
  fi
  while IFS= read -r header; do
    # A name without a folder is the including file's neighbour.
    [[ $header == */* ]] || continue
    folder=$(dirname "$header")
    if [[ -z ${floor[$folder]:-} ]]; then
      fault "$rel" "$header" "$folder stands on no floor"
    elif ((floor[$folder] > floor[$own])); then
      fault "$rel" "$header" "$folder is above $own"
    elif [[ $folder == */* && $own != "${folder%/*}" && $own != "${folder%/*}"/* ]]; then
      fault "$rel" "$header" "$folder is ${folder%/*}'s own"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((faults > 0)); then
  echo "floors.sh: $faults include(s) against $floors" >&2
  exit 1
fi
