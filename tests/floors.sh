#!/usr/bin/env bash
# Fails when a file under SRC includes a header of a folder on a floor above
# its own, of a folder the floors do not name, of a room of another folder,
# of a room beside its own, or, in a room's parent, a header of the room
# that is no half of a shared type (SRC/floors.txt says which is which).
# Prints one line per fault: FILE: includes HEADER (why).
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

declare -A floor shared
n=0
while read -r line; do
  line=${line%%#*}
  [[ -z ${line// /} ]] && continue
  if [[ $line == shared:* ]]; then
    for name in ${line#shared:}; do shared[$name]=1; done
    continue
  fi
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
    elif [[ $folder == */* && $own != "$folder" && $own != "$folder"/* ]]; then
      parent=${folder%/*}
      if [[ $own != "$parent" ]]; then
        # own stands in another room of the same folder.
        rest=${own#"$parent"/}
        fault "$rel" "$header" "$folder is a room beside $parent/${rest%%/*}"
      elif [[ -z ${shared[$(basename "$header")]:-} ]]; then
        fault "$rel" "$header" "$own includes of $folder only a shared type's half"
      fi
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((faults > 0)); then
  echo "floors.sh: $faults include(s) against $floors" >&2
  exit 1
fi
