#!/usr/bin/env bash
# Runs the demo installation in this terminal: builds the installer and the
# demo release when needed, unpacks the release ZIP file into a fresh scratch
# directory, and starts QN-1063Z.EXE there with both directories filled in,
# so that F10 on each directory screen is all it takes. With --upgrade the
# install directory already holds an installation, an older release's files
# and a user's configuration, and the installer upgrades it. With --dos the
# DOS build's demo release runs in DOSBox's window instead.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
build="$root/build"
install_deps=0
upgrade=0
dos=0

usage() {
  cat <<EOF
usage: ./demo/run-demo.sh [--upgrade | --dos] [--install-deps] [--build-dir DIR]

Builds what is missing (in DIR, default build/), unpacks the demo release
QN-1063Z.ZIP into a new scratch directory under \${TMPDIR:-/tmp} and runs its
installer QN-1063Z.EXE there, in this terminal (80 x 25 or larger).

  --upgrade        show an upgrade: the install directory already holds the
                   demo release, an older release's files and configuration
                   files (*.AUT, *.DSI); COMSPEC names demo/command.sh, which
                   carries out the export and the archive OLD-CFG.ZIP
  --dos            the DOS installer instead, in DOSBox's window (needs a
                   display): builds build-dos/ and starts DOSBox on the
                   unpacked release as drive C:
  --install-deps   install missing Debian packages with apt-get (uses sudo
                   when not run as root)
  --build-dir DIR  build directory to use instead of build/
EOF
}

say() { printf 'run-demo: %s\n' "$*" >&2; }

while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --upgrade) upgrade=1 ;;
    --dos) dos=1 ;;
    --install-deps) install_deps=1 ;;
    --build-dir)
      [ $# -ge 2 ] || { say "--build-dir needs a directory"; exit 2; }
      build=$(realpath -m -- "$2")
      shift ;;
    *) say "unknown argument: $1"; usage >&2; exit 2 ;;
  esac
  shift
done

# --- the DOS installer in DOSBox ------------------------------------------

# The DOS build of the installer and its demo release, unpacked into a
# scratch directory that DOSBox mounts as C:, QUARNEL.INS naming C:\ and
# C:\QUARNEL; the installer starts in DOSBox's window and DOSBox stays open
# at its prompt afterwards (EXIT closes it).
run_dos() {
  if [ "$upgrade" -eq 1 ]; then
    say "--dos shows a fresh installation; --upgrade is for the Linux one"
    exit 2
  fi
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    say "--dos needs a display for DOSBox's window: DISPLAY or WAYLAND_DISPLAY"
    exit 1
  fi
  local need=() tool
  for tool in cmake make clang++ nasm ld zip unzip dosbox; do
    command -v "$tool" >/dev/null 2>&1 || need+=("$tool")
  done
  if [ ${#need[@]} -gt 0 ]; then
    local pkgs=()
    for tool in "${need[@]}"; do
      case "$tool" in clang++) pkgs+=(clang) ;; ld) pkgs+=(binutils) ;; *) pkgs+=("$tool") ;; esac
    done
    if [ "$install_deps" -eq 0 ]; then
      say "missing: ${need[*]}. Install them with: sudo apt-get install ${pkgs[*]}"
      exit 1
    fi
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${pkgs[@]}"
  fi
  local dos_build="${build}-dos" dlog
  [ "$build" != "$root/build" ] || dos_build="$root/build-dos"
  mkdir -p "$dos_build" || { say "cannot make the build directory $dos_build"; exit 1; }
  dlog="$dos_build/run-demo.log"
  : >"$dlog"
  if [ ! -f "$dos_build/CMakeCache.txt" ]; then
    say "configuring $dos_build"
    cmake -S "$root" -B "$dos_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386-msdos.cmake" >>"$dlog" 2>&1 ||
      { tail -n 30 "$dlog" >&2; say "configuring failed (log: $dlog)"; exit 1; }
  fi
  say "building the DOS installer and the demo release"
  say "(its log: $dlog)"
  cmake --build "$dos_build" --target demo -j"$(nproc 2>/dev/null || echo 2)" >>"$dlog" 2>&1 ||
    { tail -n 30 "$dlog" >&2; say "the build failed (log: $dlog)"; exit 1; }
  local zip="$dos_build/demo/QN-1063Z.ZIP" scratch
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-dos.XXXX") || { say "cannot make a scratch directory"; exit 1; }
  unzip -o -qq "$zip" -d "$scratch" </dev/null && cp "$zip" "$scratch/" &&
    printf 'C:\\\r\nC:\\QUARNEL\r\n' >"$scratch/QUARNEL.INS" ||
    { rm -rf -- "$scratch"; say "cannot fill the scratch directory $scratch (disk full?)"; exit 1; }
  say "starting DOSBox on $scratch as drive C: (EXIT closes it)"
  # DOSBox keeps to the scratch directory, as the DOS tests keep it: its
  # configuration there (HOME), not in ~/.dosbox, and no sound, so no
  # PulseAudio files in the home or temporary directory.
  mkdir -p "$scratch/.dosbox" && printf '[mixer]\r\nnosound=true\r\n' >"$scratch/.dosbox/demo.conf" ||
    { rm -rf -- "$scratch"; say "cannot fill the scratch directory $scratch (disk full?)"; exit 1; }
  HOME="$scratch" SDL_AUDIODRIVER=dummy dosbox -conf "$scratch/.dosbox/demo.conf" -c "mount c \"$scratch\"" \
    -c "c:" -c "QN-1063Z.EXE" >/dev/null 2>&1 || say "DOSBox ended with an error"
  say "the installation stays in $scratch"
  echo "Remove the demo with: rm -rf $(printf '%q' "$scratch")"
  exit 0
}
[ "$dos" -eq 0 ] || run_dos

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
# musl makes the installer one static file that runs on any Linux machine;
# without it the build falls back to one linked against this machine's C
# library. Installed with --install-deps, else mentioned.
musl_libc="/usr/lib/$(uname -m)-linux-musl/libc.a"
if [ ! -e "$musl_libc" ]; then
  if [ "$install_deps" -eq 1 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    { "${sudo[@]}" apt-get update && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y musl-tools musl-dev; } ||
      say "note: musl could not be installed; the installer is linked dynamically"
    # A build configured without musl looks for it again.
    [ -e "$musl_libc" ] && [ -f "$build/CMakeCache.txt" ] && cmake "$build" >/dev/null 2>&1
  else
    say "note: musl is missing, so the installer links against this machine's"
    say "C library: sudo apt-get install musl-tools musl-dev"
  fi
fi
# tmux is only for the end-to-end tests; mention it, do not insist.
if ! command -v tmux >/dev/null 2>&1; then
  say "note: tmux is missing; only the end-to-end tests need it:"
  say "sudo apt-get install tmux"
fi

# --- build -----------------------------------------------------------------

log="$build/run-demo.log"
# A build directory of another user's cannot be built in: one line, not the
# shell's own error from the first write.
owner_of() { stat -c %U -- "$1" 2>/dev/null || echo "another user"; }
if [ -e "$build" ] && [ ! -d "$build" ]; then
  say "$build is not a directory; name another with --build-dir DIR"
  exit 1
elif [ -d "$build" ]; then
  for path in "$build" "$log"; do
    [ -e "$path" ] || continue
    if [ "$(id -u)" -ne 0 ] && [ ! -O "$path" ]; then
      say "$path belongs to $(owner_of "$path"); build in a directory of your own: --build-dir DIR"
      exit 1
    elif [ ! -w "$path" ]; then
      say "you cannot write $path; build in another directory: --build-dir DIR"
      exit 1
    fi
  done
else
  parent=$(dirname "$build")
  while [ ! -e "$parent" ]; do parent=$(dirname "$parent"); done
  if [ ! -w "$parent" ] || ! mkdir -p "$build" 2>/dev/null; then
    say "cannot make the build directory $build ($parent belongs to $(owner_of "$parent")); use --build-dir DIR"
    exit 1
  fi
fi
# Two builds of one directory at once break each other (a half-made cache,
# archives and the installer file written twice): the second waits.
exec {lock}>>"$build/.build-lock"
if ! flock -n "$lock"; then
  say "waiting for another build in $build to finish"
  flock "$lock"
fi
: >"$log"
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure=(-S "$root" -B "$build")
  # The unit tests need GoogleTest; the demo does not.
  [ -e /usr/include/gtest/gtest.h ] || configure+=(-DQN_TESTS=OFF)
  say "configuring $build"
  cmake "${configure[@]}" >>"$log" 2>&1 || { tail -n 30 "$log" >&2; say "configuring failed (log: $log)"; exit 1; }
fi
say "building the installer and the demo release"
say "(its log: $log)"
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$build" --target qninstall demo -j"$jobs" >>"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; say "the build failed (log: $log)"; exit 1; }
zipfile="$build/demo/QN-1063Z.ZIP"
[ -f "$zipfile" ] || { say "the build made no $zipfile"; exit 1; }
exec {lock}>&-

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

# Until the installer runs, a failure (a full disk above all) ends the run
# with one line and takes the scratch directory away.
why_not="cannot fill the scratch directory $scratch (disk full?); free some space or set TMPDIR"
started=0
trap '[ "$started" = 1 ] || { rm -rf -- "$scratch"; [ -z "$why_not" ] || say "$why_not"; }' EXIT
give_up() {
  why_not=$1
  exit 1
}
# unzip asks on a full disk whether to go on: it never gets an answer here.
if ! unzipped=$(unzip -o -qq "$zipfile" -d "$scratch" </dev/null 2>&1); then
  case "$unzipped" in
    *"disk full"* | *"No space"*) why="the disk is full" ;;
    *) why=$(printf '%s\n' "$unzipped" | tail -n 1) ;;
  esac
  give_up "cannot unpack $zipfile into $scratch: ${why:-unzip failed}; free some space or set TMPDIR"
fi
release_dir=$(dos_form "$scratch")
install_dir="$release_dir\\QUARNEL"
{
  cp "$zipfile" "$scratch/"
  chmod +x "$scratch/QN-1063Z.EXE"
  printf '%s\r\n%s\r\n' "$release_dir" "$install_dir" >"$scratch/QUARNEL.INS"
} 2>/dev/null

# The fourteen release files, as the installer names them.
mapfile -t release_names < <(sed -n 's/^    "\([^"]*\)",$/\1/p' "$root/src/container/layout.h")
# The release's time stamp, packed as DOS packs it there, as touch -d takes it.
stamp_of() { sed -n "s/^  $1 = \([0-9]*\),.*/\1/p" "$root/src/container/layout.h"; }
stamp_date=$(stamp_of ReleaseStampDate) stamp_time=$(stamp_of ReleaseStampTime)
release_stamp=$(printf '%d-%02d-%02d %02d:%02d:%02d' $(((stamp_date >> 9) + 1980)) \
  $(((stamp_date >> 5) & 15)) $((stamp_date & 31)) $((stamp_time >> 11)) $(((stamp_time >> 5) & 63)) \
  $(((stamp_time & 31) * 2)))

# Writes a DOS text file: each argument a line, CR LF after each.
dos_text() {
  local file="$1"
  shift
  printf '%s\r\n' "$@" >"$file"
}

# An installation to upgrade: the demo release as an earlier run of the
# installer left it, the files of the release before it that this one no
# longer has, and a user's configuration.
prepare_upgrade() {
  local dir="$1" name
  mkdir "$dir"
  for name in "${release_names[@]}"; do cp "$build/demo/release/$name" "$dir/"; done
  (cd "$dir" && touch -d "$release_stamp" "${release_names[@]}")
  printf '%s\r\n%s\r\n' "$release_dir" "$install_dir" >"$dir/QUARNEL.INS"
  # The older release: the mailer and editor programs, overlays, the old
  # language files (two of them with the blank-looking byte 0xFF in their
  # names) and data files in a format this release reads no longer.
  local old=(QNMAILER.EXE QNMAILER.OVR QNEDIT.EXE QNEDIT.OVR QN00.131 QN02.131
    $'QN00\xff.131' $'QN02\xff.131' DATABASE.DAT DATABASE.IX QNQUEUE.DAT QNQUEUE.IX)
  for name in "${old[@]}"; do
    printf 'MZ Quarnel 1.0 (1991) %s\r\n' "$name" >"$dir/$name"
  done
  (cd "$dir" && touch -d "1991-10-14 01:00:00" "${old[@]}")
  # The configuration that the upgrade exports and archives.
  dos_text "$dir/QUARNEL.DSI" "; Quarnel dialer setup" "PORT=COM2" "SPEED=9600" "INIT=ATZ" \
    "DIAL=ATDT" "HANGUP=ATH0"
  dos_text "$dir/HUBS.DSI" "; hubs called, and when" "HUB 2:250/0 EVERY 4H" "HUB 2:250/1 AT 03:00"
  dos_text "$dir/ROUTES.AUT" "; routing" "ROUTE 2:250/* VIA 2:250/0" "ROUTE * VIA 2:250/1"
  dos_text "$dir/NODELIST.AUT" "; nodelist of the Pelworth net, day 071" \
    "Host,250,Pelworth_Net,Pelworth,A_Sysop,44-555-0100,9600,XA" \
    ",1,Harbour_BBS,Pelworth,B_Sysop,44-555-0101,9600,XA"
}

if [ "$upgrade" -eq 1 ]; then
  prepare_upgrade "$scratch/QUARNEL" 2>/dev/null
  # The installer runs the command processor to export and to archive.
  export COMSPEC="$root/demo/command.sh"
  say "an installation to upgrade is in $scratch/QUARNEL"
fi

# --- the run ---------------------------------------------------------------

# What the installer writes from now on is newer than this.
stamp="$scratch/.run-demo-stamp"
: >"$stamp" 2>/dev/null
why_not=""  # check_size says why itself
check_size
started=1
trap - EXIT
set +e
# A cross build's installer runs through its emulator: QN_EMULATOR is its
# command line, shell-quoted (as the tests pass it).
emulator=()
[ -n "${QN_EMULATOR:-}" ] && eval "emulator=($QN_EMULATOR)"
(cd "$scratch" && "${emulator[@]}" ./QN-1063Z.EXE)
rc=$?
set -e
printf '\033[?25h'  # the cursor back, whatever the run left

# A fresh installation types "QN" and Enter for the shell to start the
# product. The demo's product is made up (and a shell here would not run
# QN.EXE from the current directory anyway), so take every key waiting on
# the terminal back before the shell reads it: what the installer typed
# is there already when it exits.
# Control bytes are shown as the terminal shows them typed: Ctrl+L as ^L,
# Esc as ^[.
stuffed="" enter=0 key=""
while IFS= read -r -s -d '' -n 1 -t 0.3 key; do
  case "$key" in
    $'\r' | $'\n') enter=1 ;;
    [[:cntrl:]])
      printf -v key '%d' "'$key"
      [ "$key" -eq 127 ] && key='^?' || printf -v key "^\\x$(printf '%x' $((key + 64)))"
      stuffed+=$key ;;
    *) stuffed+=$key ;;
  esac
  [ ${#stuffed} -lt 64 ] || break
done

# --- where the files went --------------------------------------------------

# Host path of a remembered DOS directory, resolved as the installer does:
# each component matched case-insensitively, relative to the directory the
# installer stood in (base). C: is /, another drive the directory QN_DRIVE_x
# names.
host_path() {
  local dos="$1" base="${2%/}" top="" path rest part entry name found parts
  if [[ "$dos" =~ ^([A-Za-z]): ]]; then
    local var="QN_DRIVE_${BASH_REMATCH[1]^^}"
    dos="${dos:2}"
    if [ "$var" != QN_DRIVE_C ]; then
      [ -n "${!var:-}" ] || return 1
      top="${!var%/}"
      base="$top"  # that drive's current directory: taken as its root
    fi
  fi
  rest="${dos//\\//}"
  if [ "${rest:0:1}" = / ]; then path="$top"; else path="$base"; fi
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

# The QUARNEL.INS this run wrote in a directory (names match in any case).
fresh_memory() {
  find "$1" -maxdepth 1 -type f -iname QUARNEL.INS -newer "$stamp" -print -quit 2>/dev/null
}

# Every confirmation of an install directory is remembered in a QUARNEL.INS
# written where the installer stood at that moment: the start directory at
# first, after a refused directory the one it changed into; and the last copy
# lands in the install directory itself. Followed from the start, the copies
# of this run lead to the directory confirmed last.
target=""
at="$scratch"
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do
  memory=$(fresh_memory "$at")
  [ -n "$memory" ] || break
  line2=$(sed -n '2{s/\r$//;p}' "$memory")
  next=$(host_path "$line2" "$at") || { target=""; break; }
  target="$next"
  [ "$next" != "$at" ] || break
  at="$next"
done

# Release files of this run in the target: written (so changed) after the
# stamp, whatever time stamp the installer gave them.
count=0
if [ -n "$target" ] && [ -d "$target" ]; then
  for name in "${release_names[@]}"; do
    [ -n "$(find "$target" -maxdepth 1 -type f -name "$name" -cnewer "$stamp" -print -quit)" ] &&
      count=$((count + 1))
  done
fi
inside() { case "$1/" in "$scratch"/*) return 0 ;; *) return 1 ;; esac; }

# Three short lines or so: the installer's closing stands on rows 22 to 25.
if [ "$count" -eq 14 ]; then
  echo "Exit code $rc. The release files are in $target"
elif [ "$count" -gt 0 ]; then
  echo "Exit code $rc. $count of the 14 release files are in $target"
elif [ "$rc" -eq 0 ] && [ -n "$target" ] && [ -d "$target" ] && ! inside "$target"; then
  # Refused there, the installer may have gone on to a directory it could
  # not note in this one.
  if [ -n "$stuffed" ]; then
    echo "Exit code 0. Installed, but not in $target:"
    echo "it refused that one and could not note there where it went."
  else
    echo "Exit code 0. Nothing was installed in $target, which it refused;"
    echo "a directory chosen after it was not noted there."
  fi
else
  echo "Exit code $rc. Nothing was installed."
fi
archive="$target/OLD-CFG.ZIP"
if [ "$count" -gt 0 ] && [ -f "$archive" ] && [ "$archive" -nt "$stamp" ]; then
  echo "The old configuration is archived there in OLD-CFG.ZIP:"
  names=$(unzip -Z1 "$archive" 2>/dev/null | tr '\n' ' ')
  echo "  ${names% }"
fi
if [ -n "$stuffed" ] || [ "$enter" -eq 1 ]; then
  typed="\"$stuffed\""
  [ "$enter" -eq 0 ] || typed+=" and Enter"
  line="Taken back: $typed, typed to start the product; the demo has none."
  if [ ${#line} -le 80 ]; then
    echo "$line"
  else
    echo "Taken back, typed to start the product (the demo has none):"
    echo "  $typed"
  fi
fi

# The removal hint: the scratch directory, and an install directory outside
# it: whole when it holds nothing but what the installer wrote, else those
# files by name.
hint="rm -rf $(printf '%q' "$scratch")"
if [ "$count" -gt 0 ] && ! inside "$target"; then
  ours=1
  for entry in "$target"/* "$target"/.[!.]*; do
    [ -e "$entry" ] || continue
    name="${entry##*/}"
    case " ${release_names[*]} QUARNEL.INS QUARNEL.FCN OLD-CFG.ZIP " in
      *" $name "*) ;;
      *) ours=0 ;;
    esac
  done
  if [ "$ours" -eq 1 ]; then
    hint+=" $(printf '%q' "$target")"
  else
    hint+="; cd $(printf '%q' "$target") && rm -f ${release_names[*]} QUARNEL.INS"
  fi
fi
echo "Remove the demo with: $hint"
exit "$rc"
