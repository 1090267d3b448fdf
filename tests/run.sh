#!/usr/bin/env bash
# Builds everything from this checkout and runs every test: the unit tests,
# the end-to-end terminal tests, and the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: ./tests/run.sh [--help]

Installs missing Debian packages (as root; otherwise names them) and the
pinned npm package of DOSBox-X into build/npm, builds in
build/ and the DOS installer in build-dos/, runs every unit and end-to-end
test with ctest in build/ (the DOS installer's in DOSBox and DOSBox-X), then builds
build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer and runs the
unit tests again. Everything the tests make (tmux servers and their sockets,
scratch directories) lives in one directory under ${TMPDIR:-/tmp}, which is
removed at the end, also when the run is interrupted. The tests type these
directories into the installer's fields: a TMPDIR longer than they take
(TMPDIR_ROOM in tests/e2e/steps.py, less this run's /qn.XXXX) gives way to
/tmp. Every stage runs, also after one failed; the run ends with each
stage's result, every case skipped in build/ and build-asan/ with its
reason, and the tests passed and failed, and exits 1 if any stage failed.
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
# installer's 56-cell fields, so a TMPDIR longer than the end-to-end tests
# take once /qn.XXXX is added, or stranger than a field takes, gives way to
# /tmp.
base=${TMPDIR:-/tmp}
room=$(sed -n 's/^TMPDIR_ROOM = \([0-9][0-9]*\)$/\1/p' tests/e2e/steps.py)
if [ -z "$room" ]; then
  echo "run.sh: no TMPDIR_ROOM in tests/e2e/steps.py" >&2
  exit 2
fi
own=/qn.XXXX
limit=$((room - ${#own}))
if [ ${#base} -gt "$limit" ]; then
  echo "run.sh: TMPDIR ($base) is too long for the installer's fields: it takes at most $limit" \
    "characters; the tests use /tmp" >&2
  base=/tmp
elif ! [[ "$base" =~ ^[A-Za-z0-9/._-]+$ ]] || [ ! -d "$base" ]; then
  echo "run.sh: TMPDIR ($base) is no directory, or has more than letters, digits and /._-" \
    "in its name; the tests use /tmp" >&2
  base=/tmp
fi
scratch=$(mktemp -d "$base$own")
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

# Every stage runs, also after one has failed, so that one failing test
# does not hide the results of the others; the run fails if any stage did.
results=()
failed=0
stage() {
  local name=$1
  shift
  echo "run.sh: stage: $name"
  if "$@"; then
    results+=("  $name: passed")
  else
    results+=("  $name: FAILED")
    failed=1
  fi
}
# ctest's counts of a build directory's run, added to the totals.
passed=0
failures=0
count() {
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1) || true
  [ -n "$line" ] || return 0
  local bad all
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  all=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + all - bad))
  failures=$((failures + bad))
}
run_ctest() {
  local log=$scratch/ctest.log status=0
  ctest "$@" 2>&1 | tee "$log" || status=1
  count "$log"
  return $status
}

bash tests/deps.sh build  # and DOSBox-X, for the DOS tests, into build/npm
jobs=$(nproc)
# A CI build fails on any warning; a build by hand only shows them.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
build_main() {
  lock build &&
    cmake -S . -B build -DCMAKE_BUILD_TYPE=MinSizeRel -DQN_TESTS=ON -DQN_WERROR=$werror >/dev/null &&
    cmake --build build -j"$jobs" &&
    cmake --build build --target demo -j"$jobs"
  local status=$?
  unlock
  return $status
}
# The DOS build, whose demo release the DOS tests install in DOSBox.
build_dos() {
  lock build-dos &&
    cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/i386-msdos.cmake -DQN_WERROR=$werror >/dev/null &&
    cmake --build build-dos -j"$jobs" &&
    cmake --build build-dos --target demo -j"$jobs"
  local status=$?
  unlock
  return $status
}
build_asan() {
  lock build-asan &&
    cmake -S . -B build-asan -DQN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQN_WERROR=$werror >/dev/null &&
    cmake --build build-asan -j"$jobs"
  local status=$?
  unlock
  return $status
}
stage "build" build_main
stage "DOS build" build_dos
stage "tests in build/" run_ctest --test-dir build --output-on-failure -j"$jobs"
stage "sanitizer build" build_asan
stage "unit tests in build-asan/" run_ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE e2e

echo
echo "run.sh: stages"
printf '%s\n' "${results[@]}"
for dir in build build-asan; do
  cases=$(python3 tests/skips.py "$dir")
  echo "cases skipped in $dir/: $(printf '%s' "$cases" | grep -c .)"
  [ -z "$cases" ] || printf '%s\n' "$cases"
done
echo "tests: $passed passed, $failures failed"
exit $failed
