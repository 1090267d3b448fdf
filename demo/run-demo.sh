#!/usr/bin/env bash
# Runs the demo installation in this terminal: builds the installer and the
# demo release when needed, unpacks the release ZIP file into a fresh scratch
# directory, and starts QN-1063Z.EXE there with both directories filled in,
# so that F10 on each directory screen is all it takes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
build="$root/build"
install_deps=0

usage() {
  cat <<EOF
usage: ./demo/run-demo.sh [--install-deps] [--build-dir DIR]

Builds what is missing (in DIR, default build/), unpacks the demo release
QN-1063Z.ZIP into a new scratch directory under \${TMPDIR:-/tmp} and runs its
installer QN-1063Z.EXE there, in this terminal (80 x 25 or larger).

  --install-deps   install missing Debian packages with apt-get (uses sudo
                   when not run as root)
  --build-dir DIR  build directory to use instead of build/
EOF
}

say() { printf 'run-demo: %s\n' "$*" >&2; }

while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --install-deps) install_deps=1 ;;
    --build-dir)
      [ $# -ge 2 ] || { say "--build-dir needs a directory"; exit 2; }
      build=$(realpath -m -- "$2")
      shift ;;
    *) say "unknown argument: $1"; usage >&2; exit 2 ;;
  esac
  shift
done

# --- the terminal ----------------------------------------------------------

if [ ! -t 0 ] || [ ! -t 1 ]; then
  say "the installer needs a terminal: run this from an interactive shell"
  exit 1
fi
# The installer refuses a smaller terminal; better to say so before building.
check_size() {
  local rows cols
  read -r rows cols < <(stty size 2>/dev/null || echo "0 0")
  if [ "${rows:-0}" -lt 25 ] || [ "${cols:-0}" -lt 80 ]; then
    say "this terminal is $cols x $rows; the installer needs at least 80 x 25."
    say "make the window larger and run the demo again."
    exit 1
  fi
}
check_size

# --- what the build needs --------------------------------------------------

missing=()
for tool in cmake g++ make zip unzip; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$install_deps" -eq 0 ]; then
    say "missing: ${missing[*]}. Install them with:"
    printf '  sudo apt-get install %s\n' "${missing[*]}" >&2
    say "or run ./demo/run-demo.sh --install-deps"
    exit 1
  fi
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { say "--install-deps needs root or sudo"; exit 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
# tmux is only for the end-to-end tests; mention it, do not insist.
if ! command -v tmux >/dev/null 2>&1; then
  say "note: tmux is missing (only the end-to-end tests need it): sudo apt-get install tmux"
fi

# --- build -----------------------------------------------------------------

mkdir -p "$build"
log="$build/run-demo.log"
: >"$log"
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure=(-S "$root" -B "$build")
  # The unit tests need GoogleTest; the demo does not.
  [ -e /usr/include/gtest/gtest.h ] || configure+=(-DQN_TESTS=OFF)
  say "configuring $build"
  cmake "${configure[@]}" >>"$log" 2>&1 || { tail -n 30 "$log" >&2; say "configuring failed (log: $log)"; exit 1; }
fi
say "building the installer and the demo release (log: $log)"
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$build" --target qninstall demo -j"$jobs" >>"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; say "the build failed (log: $log)"; exit 1; }
zipfile="$build/demo/QN-1063Z.ZIP"
[ -f "$zipfile" ] || { say "the build made no $zipfile"; exit 1; }

# --- the scratch directory -------------------------------------------------

# DOS form of a host path: drive C: is /, backslashes, upper case.
dos_form() {
  local p="${1//\//\\}"
  printf 'C:%s' "${p^^}"
}

# The directory fields hold 56 characters, and the DOS form must stay plain
# ASCII; when TMPDIR gives a longer or stranger path, /tmp is used instead.
scratch=""
for base in "${TMPDIR:-/tmp}" /tmp; do
  base=$(cd "$base" 2>/dev/null && pwd -P) || continue
  [[ "$base" =~ ^[A-Za-z0-9/._-]+$ ]] || continue
  [ ${#base} -le 32 ] || continue
  scratch=$(mktemp -d "$base/quarnel-demo.XXXX") && break
done
[ -n "$scratch" ] || { say "cannot make a scratch directory under ${TMPDIR:-/tmp} or /tmp"; exit 1; }

unzip -q "$zipfile" -d "$scratch"
cp "$zipfile" "$scratch/"
chmod +x "$scratch/QN-1063Z.EXE"
release_dir=$(dos_form "$scratch")
install_dir="$release_dir\\QUARNEL"
printf '%s\r\n%s\r\n' "$release_dir" "$install_dir" >"$scratch/QUARNEL.INS"

# --- the run ---------------------------------------------------------------

check_size
set +e
(cd "$scratch" && ./QN-1063Z.EXE)
rc=$?
set -e
printf '\033[?25h'  # the cursor back, whatever the run left

# A fresh installation types "QN" and Enter for the shell to start the
# product. The demo's product is made up, so take those keys back before the
# shell reads them.
stuffed=""
IFS= read -r -s -t 0.3 -n 32 stuffed || true
stuffed="${stuffed//$'\r'/}"

# Host path of a remembered DOS directory, resolved as the installer does:
# each component matched case-insensitively, relative to the start directory.
host_path() {
  local dos="$1" path rest part entry name found parts
  case "$dos" in
    [Cc]:*) dos="${dos:2}" ;;
    ?:*) return 1 ;;
  esac
  rest="${dos//\\//}"
  if [ "${rest:0:1}" = / ]; then path=""; else path="$scratch"; fi
  IFS=/ read -r -a parts <<<"$rest"
  for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    if [ -e "$path/$part" ]; then path="$path/$part"; continue; fi
    found=""
    for entry in "$path"/*; do
      name="${entry##*/}"
      [ "${name,,}" = "${part,,}" ] && { found="$entry"; break; }
    done
    [ -n "$found" ] || return 1
    path="$found"
  done
  printf '%s' "${path:-/}"
}

# Three short lines: the installer's closing stands on rows 22 to 25.
target=""
if [ -f "$scratch/QUARNEL.INS" ]; then
  line2=$(sed -n '2{s/\r$//;p}' "$scratch/QUARNEL.INS")
  target=$(host_path "$line2" || true)
fi
count=0
if [ -n "$target" ]; then
  for name in QN.EXE QNUTIL.EXE QN01.131 QN03.131 QN04.131 QN05.131 MCFILES.ZIP MCFILES.LST \
    USA-EAST.COS ORDER-QN.USA ORDER-QN.EUR ORDER-QN.AUS QNNET.066 QNHELP.TXT; do
    if [ -f "$target/$name" ]; then count=$((count + 1)); fi
  done
fi
if [ "$count" -eq 14 ]; then
  echo "Exit code $rc. The release files are in $target"
elif [ "$count" -gt 0 ]; then
  echo "Exit code $rc. $count of the 14 release files are in $target"
else
  echo "Exit code $rc. Nothing was installed."
fi
[ -z "$stuffed" ] || echo "(The keys \"$stuffed\" and Enter it typed for the shell were taken back.)"
echo "Remove the demo with: rm -rf $scratch"
exit "$rc"
