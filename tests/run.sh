#!/usr/bin/env bash
# Builds everything from this checkout and runs every test: the unit tests,
# the end-to-end terminal tests, and the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: ./tests/run.sh [--help]

Installs missing Debian packages (as root; otherwise names them), builds in
build/ and the DOS installer in build-dos/, runs every unit and end-to-end
test with ctest in build/ (the DOS installer's in DOSBox), then builds
build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer and runs the
unit tests again. Everything the tests make (tmux servers and their sockets,
scratch directories) lives in one directory under ${TMPDIR:-/tmp}, which is
removed at the end, also when the run is interrupted. The tests type these
directories into the installer's fields: a TMPDIR longer than 8 characters
gives way to /tmp. Ends with the count of end-to-end cases skipped, and why.
With CI=true in the environment (as .ci/run sets it), build/ and build-asan/
treat every warning as an error.
EOF
}

for arg in "$@"; do
  case "$arg" in
    -h | --help) usage; exit 0 ;;
    *) echo "run.sh: unknown argument: $arg (./tests/run.sh --help for usage)" >&2; exit 2 ;;
  esac
done

cd "$(dirname "$0")/.."

# The tests' scratch space: their temporary directories, and the panes'
# tmux servers with their sockets. The tests type these directories into the
# installer's 56-cell fields, so a TMPDIR longer (or stranger) than that
# leaves room for gives way to /tmp.
base=${TMPDIR:-/tmp}
if [ ${#base} -gt 8 ] || ! [[ "$base" =~ ^[A-Za-z0-9/._-]+$ ]] || [ ! -d "$base" ]; then
  echo "run.sh: TMPDIR ($base) is too long for the installer's fields; the tests use /tmp" >&2
  base=/tmp
fi
scratch=$(mktemp -d "$base/qn.XXXX")
chmod 755 "$scratch"  # cases run as another user reach their directories in it
export TMPDIR="$scratch" TMUX_TMPDIR="$scratch"
cleanup() {
  # A test cut short may have left a tmux server running on its socket.
  find "$scratch" -type s 2>/dev/null | while IFS= read -r socket; do
    tmux -S "$socket" kill-server 2>/dev/null || true
  done
  chmod -R u+rwX "$scratch" 2>/dev/null || true  # read-only fixtures
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Two builds of one directory at once (two runs, a run and the demo
# script) break each other: hold the directory's lock while building, and
# say so when waiting for it. The tests run without it: ctest's own demo
# build takes it.
lock() {
  mkdir -p "$1"
  exec {held}>>"$1/.build-lock"
  if ! flock -n "$held"; then
    echo "run.sh: waiting for another build in $1 to finish" >&2
    flock "$held"
  fi
}
unlock() { exec {held}>&-; }

# The end-to-end cases skipped in the last ctest run of a build directory,
# each with its reason (a case that needs root, run as another user).
skipped() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  grep " \.\.\. skipped '" "$log" | sed 's/^/  /' || true
}

bash tests/deps.sh
jobs=$(nproc)
# A CI build fails on any warning; a build by hand only shows them.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
lock build
cmake -S . -B build -DCMAKE_BUILD_TYPE=MinSizeRel -DQN_TESTS=ON -DQN_WERROR=$werror >/dev/null
cmake --build build -j"$jobs"
cmake --build build --target demo -j"$jobs"
unlock
# The DOS build, whose demo release the DOS tests install in DOSBox.
if [ -e cmake/i386-msdos.cmake ]; then
  lock build-dos
  cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/i386-msdos.cmake -DQN_WERROR=$werror >/dev/null
  cmake --build build-dos -j"$jobs"
  cmake --build build-dos --target demo -j"$jobs"
  unlock
fi
ctest --test-dir build --output-on-failure -j"$jobs"
lock build-asan
cmake -S . -B build-asan -DQN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQN_WERROR=$werror >/dev/null
cmake --build build-asan -j"$jobs"
unlock
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE e2e
cases=$(skipped build)
if [ -n "$cases" ]; then
  echo "end-to-end cases skipped: $(printf '%s\n' "$cases" | wc -l)"
  printf '%s\n' "$cases"
else
  echo "end-to-end cases skipped: 0"
fi
