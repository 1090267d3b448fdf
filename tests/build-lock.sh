#!/bin/sh
# build-lock.sh DIR WHO COMMAND...: runs COMMAND while holding the lock of
# build directory DIR, so that two builds of one directory (two demo runs,
# a demo run and tests/run.sh, ctest's own demo build) never run at once.
# When another holds it, says so (as WHO) and waits.
set -eu
[ $# -ge 3 ] || { echo "usage: build-lock.sh DIR WHO COMMAND..." >&2; exit 2; }
dir=$1 who=$2
shift 2
mkdir -p "$dir"
exec 9>>"$dir/.build-lock"
if ! flock -n 9; then
  echo "$who: waiting for another build in $dir to finish" >&2
  flock 9
fi
exec "$@"
