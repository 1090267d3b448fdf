#!/usr/bin/env bash
# Builds what the measurements need, runs every one of them, and prints one
# table: each figure beside its references, measured in the same run, with
# its goal and whether it is met. See bench/README.md.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
build="$root/build"
reps=3
keep=0
disk=""
readme=0

usage() {
  cat <<EOF
usage: bench/run.sh [--build-dir DIR] [--repetitions N] [--disk DIR] [--keep] [--readme]

Builds qninstall, qnpack, qnseal, the demo release and the benchmark programs
in DIR (default build/), runs every measurement and prints the table.
Missing tools are installed with apt-get when run as root; otherwise the
rows that need them are skipped.

  --build-dir DIR    build directory (default build/)
  --repetitions N    repetitions of each timed benchmark; the median counts
                     (default 3)
  --disk DIR         run the extraction on a disk file system in DIR (default,
                     as root: an ext4 image made in the scratch directory and
                     mounted through a loop device)
  --keep             keep the scratch directory (captured terminal writes,
                     valgrind logs, benchmark output) and say where it is
  --readme           also write the table into bench/README.md, in place of
                     the one between its markers
EOF
}

while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --build-dir)
      [ $# -ge 2 ] || { usage >&2; exit 2; }
      build=$(realpath -m -- "$2"); shift ;;
    --repetitions)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { usage >&2; exit 2; }
      reps=$2; shift ;;
    --disk)
      [ $# -ge 2 ] && [ -d "$2" ] || { usage >&2; exit 2; }
      disk=$(realpath -- "$2"); shift ;;
    --keep) keep=1 ;;
    --readme) readme=1 ;;
    *) echo "bench/run.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

say() { printf 'bench: %s\n' "$*" >&2; }
have() { command -v "$1" >/dev/null 2>&1; }

# Short and plain: the installer's directory fields hold 56 characters, and
# the runs in a terminal live in here.
work=$(mktemp -d /tmp/qnb.XXXXXX) || { say "cannot make a scratch directory"; exit 1; }
cleanup() {
  if [ "$keep" = 1 ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the table ----------------------------------------------------------------

rows=()
row() { rows+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"$'\t'"$5"); }
skip() { row "$1" "-" "-" "$2" "skipped: $3"; }

print_table() {
  local -a w=(6 8 13 4 3) head=("figure" "measured" "reference(s)" "goal" "met")
  local r i f
  for r in "${rows[@]}"; do
    IFS=$'\t' read -r -a f <<<"$r"
    for i in 0 1 2 3 4; do [ ${#f[i]} -gt ${w[i]} ] && w[i]=${#f[i]}; done
  done
  printf '\n'
  printf "%-${w[0]}s | %-${w[1]}s | %-${w[2]}s | %-${w[3]}s | %s\n" "${head[@]}"
  printf '%s\n' "$(printf '%*s' $((w[0] + w[1] + w[2] + w[3] + w[4] + 12)) '' | tr ' ' -)"
  for r in "${rows[@]}"; do
    IFS=$'\t' read -r -a f <<<"$r"
    printf "%-${w[0]}s | %-${w[1]}s | %-${w[2]}s | %-${w[3]}s | %s\n" "${f[@]}"
  done
}

# 12345 -> 12,345
commas() { echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'; }
lt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
both_le() { le "$1" "$2" && le "$1" "$3"; }
yesno() { if "$@"; then echo yes; else echo no; fi; }

# ---- tools --------------------------------------------------------------------

missing=()
for t in cmake g++ make valgrind tmux zip unzip tar cksum strace; do have "$t" || missing+=("$t"); done
[ -x /usr/bin/time ] || missing+=(time)
[ -e /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
# The static builds: musl for this machine, and the aarch64 cross build's
# compiler and musl (that one only where dpkg already takes arm64).
[ -e "/usr/lib/$(uname -m)-linux-musl/libc.a" ] || missing+=(musl)
if [ "$(uname -m)" = x86_64 ]; then
  have aarch64-linux-gnu-g++ || missing+=(g++-aarch64-linux-gnu)
  [ -e /usr/lib/aarch64-linux-musl/libc.a ] ||
    { dpkg --print-foreign-architectures 2>/dev/null | grep -x arm64 >/dev/null && missing+=(musl-dev:arm64); }
fi
if [ ${#missing[@]} -gt 0 ]; then
  pkgs=()
  for t in "${missing[@]}"; do
    case "$t" in
      cksum) pkgs+=(coreutils) ;;
      musl) pkgs+=(musl-tools musl-dev) ;;
      *) pkgs+=("$t") ;;
    esac
  done
  if [ "$(id -u)" -eq 0 ] && have apt-get; then
    say "installing ${pkgs[*]}"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq "${pkgs[@]}"; } >"$work/apt.log" 2>&1 ||
      { tail -n 5 "$work/apt.log" >&2; say "apt-get failed"; }
  else
    say "missing: ${pkgs[*]} (install with: sudo apt-get install ${pkgs[*]}); their rows are skipped"
  fi
fi

# ---- build --------------------------------------------------------------------

have cmake && have g++ || { say "cmake and g++ are needed to build anything"; exit 1; }
configure=(-S "$root" -B "$build")
if [ ! -f "$build/CMakeCache.txt" ] && [ ! -e /usr/include/gtest/gtest.h ]; then
  configure+=(-DQN_TESTS=OFF)  # the tests need GoogleTest; the benchmarks do not
fi
say "configuring and building in $build"
cmake "${configure[@]}" >"$work/configure.log" 2>&1 || { tail -n 20 "$work/configure.log" >&2; say "configuring failed"; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
built=" "
targets=(qninstall qnpack qnseal demo bench_checksum bench_extract bench_terminal bench_baseline)
# Where qninstall is static: the same installer linked dynamically, and the
# static build's extraction, beside it.
if cmake --build "$build" --target help 2>/dev/null | grep 'qninstall-dynamic' >/dev/null; then
  targets+=(qninstall-dynamic bench_extract_static)
fi
for target in "${targets[@]}"; do
  if cmake --build "$build" --target "$target" -j"$jobs" >"$work/build-$target.log" 2>&1; then
    built+="$target "
  else
    grep -m 3 -E 'error|Error' "$work/build-$target.log" | sed 's/^/  /' >&2
    say "building $target failed (its rows are skipped)"
  fi
done
is_built() { [[ "$built" == *" $1 "* ]]; }
demo="$build/demo"

# ---- 1. program size ----------------------------------------------------------

# The file as the build leaves it: linked with -s (no symbols), then cut
# after its last loaded byte by elftrim (no section headers). strip is not
# run: it refuses a file without section headers, and there is nothing left
# for it to take. The goals are the static builds'; the dynamic build is
# shown beside the x86-64 one.
is_static() { [ -f "$1" ] && ! LC_ALL=C readelf -l "$1" 2>/dev/null | grep -q 'Requesting program interpreter'; }
arch=$(uname -m)
figure="Program size, $arch static qninstall as built (linked -s, cut by elftrim)"
goal="<= 40,960 bytes"
[ "$arch" = aarch64 ] && goal="<= 43,008 bytes"
if is_built qninstall && is_static "$build/qninstall"; then
  size=$(stat -c %s "$build/qninstall")
  ref="limit 46,000 bytes (where the container starts)"
  is_built qninstall-dynamic && ref+="; linked dynamically $(commas "$(stat -c %s "$build/qninstall-dynamic")") bytes"
  row "$figure" "$(commas "$size") bytes" "$ref" "$goal" "$(yesno le "$size" "${goal//[^0-9]/}")"
elif is_built qninstall; then
  skip "$figure" "$goal" "qninstall is linked dynamically ($(commas "$(stat -c %s "$build/qninstall")") bytes): no musl (apt-get install musl-tools musl-dev)"
else
  skip "$figure" "$goal" "qninstall did not build"
fi

# The aarch64 cross build, in a build directory of its own beside DIR.
if [ "$arch" = x86_64 ]; then
  figure="Program size, aarch64 static qninstall as built (cross build)"
  goal="<= 43,008 bytes"
  cross="$build-aarch64"
  if ! have aarch64-linux-gnu-g++; then
    skip "$figure" "$goal" "no cross compiler (apt-get install g++-aarch64-linux-gnu)"
  elif [ ! -e /usr/lib/aarch64-linux-musl/libc.a ]; then
    skip "$figure" "$goal" "no musl for aarch64 (dpkg --add-architecture arm64; apt-get update; apt-get install musl-dev:arm64)"
  else
    say "building the aarch64 installer in $cross"
    if cmake -S "$root" -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DQN_TESTS=OFF \
        >"$work/configure-aarch64.log" 2>&1 &&
      cmake --build "$cross" --target qninstall -j"$jobs" >"$work/build-aarch64.log" 2>&1 &&
      is_static "$cross/qninstall"; then
      size=$(stat -c %s "$cross/qninstall")
      row "$figure" "$(commas "$size") bytes" "limit 46,000 bytes" "$goal" "$(yesno le "$size" 43008)"
    else
      skip "$figure" "$goal" "the cross build failed or is not static (logs: --keep)"
    fi
  fi
fi

# ---- Google Benchmark results ---------------------------------------------------

# Runs a benchmark program; its CSV goes to $work/NAME.csv. $bench_reps
# repetitions ($reps unless set) apply, and the command in the array wrap
# goes in front.
wrap=()
run_bench() {
  local name=$1 n=${bench_reps:-$reps}
  shift
  say "running ${bench_csv:-$name} ($n repetitions)"
  "${wrap[@]}" "$build/$name" --benchmark_repetitions="$n" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv "$@" >"$work/${bench_csv:-$name}.csv" 2>"$work/${bench_csv:-$name}.err"
}
# Median wall-clock milliseconds of one benchmark (the single run when there
# is one repetition), or nothing. The timer is real_time unless a third
# argument names another (manual_time).
median_ms() {
  local timer=${3:-real_time}
  awk -F, -v median="\"$2/${timer}_median\"" -v single="\"$2/$timer\"" '
    function ms(t, u) {
      if (u == "ns") return t / 1e6
      if (u == "us") return t / 1e3
      if (u == "s") return t * 1e3
      return t
    }
    $1 == median { m = ms($3, $5) }
    $1 == single && $9 != "true" { one = ms($3, $5) }
    END { if (m != "") printf "%.1f\n", m; else if (one != "") printf "%.1f\n", one }' "$work/$1.csv"
}
# The fastest single run of one benchmark, in milliseconds, where the CSV
# holds each run (--benchmark_report_aggregates_only=false).
min_ms() {
  awk -F, -v single="\"$2/${3:-real_time}\"" '
    function ms(t, u) {
      if (u == "ns") return t / 1e6
      if (u == "us") return t / 1e3
      if (u == "s") return t * 1e3
      return t
    }
    $1 == single && $9 != "true" { t = ms($3, $5); if (m == "" || t < m) m = t }
    END { if (m != "") printf "%.1f\n", m }' "$work/$1.csv"
}
# Why a benchmark gave no figure.
bench_error() {
  local e
  e=$(awk -F, -v want="\"$2\"" '$1 ~ want && $9 == "true" { print $10; exit }' "$work/$1.csv" 2>/dev/null)
  [ -n "$e" ] || e=$(grep -v -e WARNING -e '^$' "$work/$1.err" 2>/dev/null | tail -n 1)
  echo "${e:-no result}" | tr -d '"'
}
mbs() { awk -v ms="$1" -v mb="$2" 'BEGIN { printf "%.0f MB/s", mb / (ms / 1000) }'; }

# ---- 2. extraction --------------------------------------------------------------

# Its files (about 1.3 GB at most) on a tmpfs, so that the figures hold no
# disk and no writeback: $TMPDIR when it is one, else /dev/shm when it is one
# with room, else (as root) a tmpfs mounted in a mount namespace of the
# benchmark's own. Otherwise the row says where it ran.
need_kb=$((1400 * 1024))
on_tmpfs() { [ "$(stat -f -c %T "$1" 2>/dev/null)" = tmpfs ]; }
room() { [ "$(df -Pk "$1" 2>/dev/null | awk 'NR == 2 { print $4 }')" -ge "$need_kb" ] 2>/dev/null; }
fs_note=""
extract_wrap=()
extract_tmp=${TMPDIR:-/tmp}
if on_tmpfs "$extract_tmp" && room "$extract_tmp"; then
  :
elif on_tmpfs /dev/shm && room /dev/shm; then
  extract_tmp=/dev/shm
elif [ "$(id -u)" -eq 0 ] && have unshare; then
  extract_tmp="$work/tmpfs"
  mkdir -p "$extract_tmp"
  extract_wrap=(unshare -m sh -c 'mount -t tmpfs -o size=1600m qnbench "$0" && exec "$@"' "$extract_tmp")
else
  fs_note=" (on $(stat -f -c %T "$extract_tmp"), no tmpfs found)"
fi

# One extraction row: bench_extract run interleaved (each repetition one
# run, all of them in a random order) with its files under $1 and the
# command in extract_wrap in front, its CSV in $work/$2.csv. $3 is the
# figure, $4 the goal as a factor of cp, met by the median and by the
# fastest run; the rest goes to bench_extract.
extraction_row() {
  local dir=$1 csv=$2 fig=$3 limit=$4 goal="<= $4 x cp (min and median)" each=iterations:1
  shift 4
  wrap=("${extract_wrap[@]}")
  TMPDIR=$dir bench_reps=$((reps < 3 ? 15 : reps * 5)) bench_csv=$csv \
    run_bench bench_extract --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=false "$@"
  wrap=()
  local x xm c cm i l1 l16 t z
  x=$(median_ms "$csv" BM_InstallerStatic/$each manual_time)
  xm=$(min_ms "$csv" BM_InstallerStatic/$each manual_time)
  c=$(median_ms "$csv" BM_Cp/$each manual_time)
  cm=$(min_ms "$csv" BM_Cp/$each manual_time)
  i=$(median_ms "$csv" BM_Installer/$each manual_time)
  l1=$(median_ms "$csv" BM_Loop1M/$each manual_time)
  l16=$(median_ms "$csv" BM_Loop16K/$each manual_time)
  t=$(median_ms "$csv" BM_TarExtract/$each manual_time)
  z=$(median_ms "$csv" BM_UnzipStored/$each manual_time)
  if [ -z "$x" ] || [ -z "$c" ]; then
    skip "$fig" "$goal" "$(bench_error "$csv" 'BM_')"
    return
  fi
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  local r rm ref
  r=$(ratio "$x" "$c") rm=$(ratio "$xm" "$cm")
  ref="cp $c ms (min $cm)"
  [ -n "$l1" ] && ref+="; 1 MiB read/XOR/write loop $l1 ms"
  [ -n "$i" ] && ref+=", in-process (dynamic) $i ms"
  [ -n "$t" ] && ref+=", tar -xf $t ms"
  [ -n "$l16" ] && ref+=", 16 KiB loop $l16 ms"
  [ -n "$z" ] && ref+=", unzip -o (stored) $z ms"
  local met=no
  le "$r" "$limit" && le "$rm" "$limit" && met=yes
  row "$fig" "$x ms, min $xm ms ($(mbs "$x" 256)): $r x cp, min $rm x" "$ref" "$goal" "$met"
}

figure="Extraction, 256 MB release of 14 entries, static build, on tmpfs"
[ -n "$fs_note" ] && figure="Extraction, 256 MB release of 14 entries, static build$fs_note"
if is_built bench_extract && is_built qnpack && is_built qninstall; then
  extraction_row "$extract_tmp" bench_extract "$figure" 1.05
else
  skip "$figure" "<= 1.05 x cp (min and median)" "bench_extract, qnpack or qninstall did not build"
fi

# The same on a disk file system, every run ending when its files are on
# the disk (syncfs, inside the clock; the previous run's files are removed
# and synced before it starts): the directory of --disk, else (as root) an
# ext4 image of 2 GB (sparse) in the scratch directory, mounted through a
# loop device in a mount namespace of the benchmark's own, gone with it.
# The installer, its in-process run, the 1 MiB loop and cp: the others
# would add time, not a reference the goal needs.
figure="Extraction, 256 MB release of 14 entries, static build, on ext4, synced at the end"
disk_why=""
extract_wrap=()
disk_dir=$disk
fs_type() { findmnt -n -o FSTYPE -T "$1" 2>/dev/null || stat -f -c %T "$1"; }
if [ -n "$disk" ]; then
  figure="Extraction, 256 MB release of 14 entries, static build, on $(fs_type "$disk") ($disk), synced at the end"
  on_tmpfs "$disk" && disk_why="$disk is on a tmpfs, not a disk"
elif [ "$(id -u)" -ne 0 ] || ! have unshare || [ ! -e /dev/loop-control ] ||
  ! PATH=$PATH:/sbin:/usr/sbin command -v mkfs.ext4 >/dev/null; then
  disk_why="needs root, unshare, loop devices and mkfs.ext4 for its image, or --disk DIR"
elif [ "$(df -Pk "$work" | awk 'NR == 2 { print $4 }')" -lt "$need_kb" ]; then
  disk_why="less than 1.4 GB free under $work for the ext4 image; or --disk DIR"
else
  disk_dir="$work/ext4"
  mkdir -p "$disk_dir"
  if truncate -s 2G "$work/ext4.img" && PATH=$PATH:/sbin:/usr/sbin mkfs.ext4 -q -F "$work/ext4.img" >"$work/mkfs.log" 2>&1; then
    figure="Extraction, 256 MB release of 14 entries, static build, on ext4 (loop image on $(fs_type "$work")), synced at the end"
    extract_wrap=(unshare -m sh -c 'mount -o loop "$1" "$0" && shift && exec "$@"' "$disk_dir" "$work/ext4.img")
  else
    disk_why="mkfs.ext4 failed (logs: --keep)"
  fi
fi
if [ -n "$disk_why" ]; then
  skip "$figure" "<= 1.10 x cp (min and median)" "$disk_why"
elif is_built bench_extract && is_built qnpack && is_built qninstall; then
  extraction_row "$disk_dir" bench_extract-disk "$figure" 1.10 --sync \
    --benchmark_filter='^BM_(Installer|InstallerStatic|Loop1M|Cp)/'
else
  skip "$figure" "<= 1.10 x cp (min and median)" "bench_extract, qnpack or qninstall did not build"
fi
extract_wrap=()
rm -f "$work/ext4.img"

# ---- 3. integrity checksum ----------------------------------------------------

figure="Integrity checksum, 64 MB file, whole file covered"
goal="no slower than one CRC-16 sliced by 8"
if is_built bench_checksum; then
  run_bench bench_checksum
  q=$(median_ms bench_checksum BM_IntegrityChecksum)
  b=$(median_ms bench_checksum BM_Crc16ByteAtATime)
  s8=$(median_ms bench_checksum BM_Crc16SlicingBy8)
  k=$(median_ms bench_checksum BM_Cksum)
  if [ -n "$q" ] && [ -n "$b" ]; then
    row "$figure" "$q ms, 4 accumulators ($(mbs "$q" 64))" \
      "one CRC-16 byte at a time $b ms, sliced by 8 ${s8:-?} ms; cksum ${k:-?} ms" \
      "$goal" "$(yesno le "$q" "${s8:-0}")"
  else
    skip "$figure" "$goal" "$(bench_error bench_checksum 'BM_')"
  fi
else
  skip "$figure" "$goal" "bench_checksum did not build"
fi

# ---- the installer in a real terminal -------------------------------------------

# A fresh copy of the demo release in its own directory, with QUARNEL.INS
# naming the release directory and a new install directory inside it, so
# that F10 on each directory screen is all a run needs.
dos_form() { local p="${1//\//\\}"; printf 'C:%s' "${p^^}"; }
new_release() {
  local d
  d=$(mktemp -d "$work/run.XXXXXX") || return 1
  (cd "$d" && unzip -q "$demo/QN-1063Z.ZIP") || return 1
  cp "$demo/QN-1063Z.ZIP" "$d/" && chmod +x "$d/QN-1063Z.EXE"
  printf '%s\r\n%s\r\n' "$(dos_form "$d")" "$(dos_form "$d")\\QUARNEL" >"$d/QUARNEL.INS"
  echo "$d"
}

# The runs in a terminal: bench/drive.py drives the installer in a tmux pane
# with the end-to-end tests' harness (its panes and their servers live
# under $work and are gone when it returns). "drive install DIR COMMAND
# [TIMEOUT]" answers a complete fresh installation and writes DIR/rc.
drive() { TMPDIR="$work" python3 "$root/bench/drive.py" "$@"; }

# Whether the run ended with exit code 0 and all fourteen files installed.
installed() {
  local dir=$1 n=0 f
  [ "$(cat "$dir/rc" 2>/dev/null)" = 0 ] || return 1
  for f in "$demo"/release/*; do [ -f "$dir/QUARNEL/$(basename "$f")" ] && n=$((n + 1)); done
  [ "$n" -eq 14 ]
}

e2e_ok=1
is_built demo && [ -f "$demo/QN-1063Z.ZIP" ] || e2e_ok=0
have tmux && have unzip && have python3 || e2e_ok=0
why_no_e2e="the demo release did not build, or tmux, unzip or python3 is missing"

# ---- 4. terminal output ---------------------------------------------------------

figure="Terminal bytes, complete fresh installation"
goal="<= 1.25 x floor"
# strace logs every write to the terminal whole (-xx: every byte in hex), so
# each of the kit's presents is one frame of the replay.
if [ $e2e_ok = 1 ] && is_built bench_terminal && have strace; then
  say "running a complete installation in tmux, its writes logged"
  d=$(new_release)
  if drive install "$d" "strace -o trace -e trace=write -e signal=none -qq -xx -s 1048576 ./QN-1063Z.EXE" &&
    installed "$d" && "$build/bench_terminal" --strace "$d/trace" >"$work/stream.out"; then
    eval "$(cat "$work/stream.out")"
    ratio=$(awk -v a="$stream_bytes" -v b="$stream_floor" 'BEGIN { printf "%.2f", a / b }')
    row "$figure" "$(commas "$stream_bytes") bytes in $stream_writes writes ($ratio x floor)" \
      "floor $(commas "$stream_floor") bytes" "$goal" \
      "$(yesno le "$stream_bytes" "$(awk -v b="$stream_floor" 'BEGIN { print 1.25 * b }')")"
  else
    skip "$figure" "$goal" "the installation in tmux did not complete"
  fi
else
  skip "$figure" "$goal" "$why_no_e2e, or bench_terminal or strace is missing"
fi

if is_built bench_terminal; then
  say "presenting progress steps and keystrokes in-process"
  if "$build/bench_terminal" >"$work/terminal.out"; then
    eval "$(cat "$work/terminal.out")"
    # Each step starts from an absolute cursor move (another program may
    # have moved the cursor). The first also takes the bar's colours, so the
    # goal is the steps after it, and the first is shown beside its floor.
    row "Terminal bytes, one ProgressFill step after the first (worst of $progress_step_rest_steps)" \
      "$progress_step_rest_max bytes (mean $progress_step_rest_mean)" \
      "floor of that step $progress_step_rest_max_floor bytes" \
      "<= 12 bytes" "$(yesno le "$progress_step_rest_max" 12)"
    row "Terminal bytes, the first ProgressFill step (moves to the bar)" \
      "$progress_step_first bytes" "floor of that step $progress_step_first_floor bytes" "-" "-"
    row "Terminal bytes, one keystroke in a field (worst of $keystroke_steps: AGREE, Backspace, Left, Home, Right, End)" \
      "$keystroke_max bytes (mean $keystroke_mean)" "floor of that step $keystroke_max_floor bytes" \
      "<= 10 bytes" "$(yesno le "$keystroke_max" 10)"
  else
    skip "Terminal bytes, one ProgressFill step" "<= 12 bytes" "the replay disagreed with the kit"
    skip "Terminal bytes, one keystroke in a field" "<= 10 bytes" "the replay disagreed with the kit"
  fi
else
  skip "Terminal bytes, one ProgressFill step" "<= 12 bytes" "bench_terminal did not build"
  skip "Terminal bytes, one keystroke in a field" "<= 10 bytes" "bench_terminal did not build"
fi

# ---- system calls -------------------------------------------------------------

# strace -c -f around a complete fresh installation (programs it starts
# included), the static installer file beside the same installer linked
# dynamically, packed from the same release.
strace_calls() { awk '$NF == "total" { print $4 }' "$1"; }
strace_kinds() { awk '/^-----/ { n++; next } n == 1 { k++ } END { print k + 0 }' "$1"; }
figure="System calls, complete fresh installation (strace -c -f)"
goal="no more than the dynamic build"
if [ $e2e_ok = 1 ] && have strace && is_built qninstall-dynamic; then
  say "counting the system calls of a complete installation, static and dynamic"
  calls=()
  for kind in static dynamic; do
    d=$(new_release)
    [ "$kind" = dynamic ] && "$build/qnpack" "$build/qninstall-dynamic" "$demo/release" "$d/QN-1063Z.EXE" >/dev/null
    if drive install "$d" "strace -f -c -o calls ./QN-1063Z.EXE" 60 && installed "$d" &&
      [ -n "$(strace_calls "$d/calls")" ]; then
      calls+=("$(strace_calls "$d/calls")" "$(strace_kinds "$d/calls")")
      cp "$d/calls" "$work/calls-$kind.txt"
    fi
  done
  if [ ${#calls[@]} -eq 4 ]; then
    heap="no brk or mmap"
    grep -qwE 'brk|mmap' "$work/calls-static.txt" && heap="brk or mmap called"
    row "$figure" "$(commas "${calls[0]}") calls of ${calls[1]} kinds, $heap" \
      "dynamic build: $(commas "${calls[2]}") calls of ${calls[3]} kinds" "$goal" "$(yesno le "${calls[0]}" "${calls[2]}")"
  else
    skip "$figure" "$goal" "an installation under strace did not complete"
  fi
else
  skip "$figure" "$goal" "$why_no_e2e, or strace or the dynamic build (qninstall-dynamic) is missing"
fi

# ---- 5. idle ------------------------------------------------------------------------

# CPU time of the installer over 5 s while a screen waits: utime + stime from
# /proc/PID/stat (clock ticks), and the scheduler's own count in nanoseconds
# where the kernel keeps one.
ticks=$(getconf CLK_TCK 2>/dev/null || echo 100)
idle_row() {
  local what=$1 t=$2 n=$3 ms precise=""
  ms=$((t * 1000 / ticks))
  [ -n "$n" ] && precise=$(awk -v ns="$n" 'BEGIN { printf " (%.2f ms on the CPU)", ns / 1e6 }')
  row "Idle CPU, 5 s on the $what" "$ms ms$precise" "-" "< 25 ms" "$(yesno lt "$ms" 25)"
}

if [ $e2e_ok = 1 ]; then
  say "waiting 5 s on the title screen and 5 s on the licence field"
  d=$(new_release)
  if idle=$(drive idle "$d" ./QN-1063Z.EXE); then
    eval "$idle"
    idle_row "title screen" "$title_ticks" "$title_ns"
    idle_row "licence field" "$licence_ticks" "$licence_ns"
  else
    skip "Idle CPU, 5 s on a waiting screen" "< 25 ms" "the installer did not reach its screens"
  fi
else
  skip "Idle CPU, 5 s on a waiting screen" "< 25 ms" "$why_no_e2e"
fi

# ---- 6. memory ----------------------------------------------------------------------

figure="Heap allocations, complete fresh installation (valgrind)"
is_built qninstall-dynamic && figure="Heap allocations, complete fresh installation (valgrind, the dynamic build)"
goal="none of its own"
if [ $e2e_ok = 1 ] && have valgrind && is_built bench_baseline; then
  say "running a complete installation under valgrind"
  valgrind --log-file="$work/baseline.vg" "$build/bench_baseline" >/dev/null 2>&1
  base=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$work/baseline.vg" | tr -d ,)
  d=$(new_release)
  # valgrind sees a dynamic program's allocator only: the same installer,
  # linked dynamically (the static one makes no brk or mmap call at all:
  # the system-call row).
  is_built qninstall-dynamic && "$build/qnpack" "$build/qninstall-dynamic" "$demo/release" "$d/QN-1063Z.EXE" >/dev/null
  if drive install "$d" "valgrind --log-file=vg.log ./QN-1063Z.EXE" 180 && installed "$d"; then
    n=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$d/vg.log" | tr -d ,)
    bytes=$(sed -n 's/.*allocs, [0-9,]* frees, \([0-9,]*\) bytes allocated.*/\1/p' "$d/vg.log")
    errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "$d/vg.log")
    if [ -n "$n" ] && [ -n "$base" ]; then
      row "$figure" "$n allocs, $bytes bytes; $errors memcheck errors" \
        "start-and-exit program: $base allocs" "$goal" "$(yesno le "$n" "$base")"
    else
      skip "$figure" "$goal" "no heap summary from valgrind"
    fi
  else
    skip "$figure" "$goal" "the installation under valgrind did not complete"
  fi
else
  skip "$figure" "$goal" "$why_no_e2e, or valgrind or bench_baseline is missing"
fi

figure="Peak resident memory, complete fresh installation"
goal="no more than unzip"
if [ $e2e_ok = 1 ] && [ -x /usr/bin/time ] && have zip; then
  say "running a complete installation in tmux under /usr/bin/time"
  d=$(new_release)
  if drive install "$d" "/usr/bin/time -f %M -o rss ./QN-1063Z.EXE" && installed "$d"; then
    rss_installer=$(cat "$d/rss")
    (cd "$demo/release" && zip -q -X "$work/release.zip" -- *)
    mkdir -p "$work/unzipped"
    /usr/bin/time -f %M -o "$work/unzip.rss" unzip -o -q "$work/release.zip" -d "$work/unzipped"
    rss_unzip=$(cat "$work/unzip.rss")
    row "$figure" "$(commas "$rss_installer") KB" "unzip of the same 14 files: $(commas "$rss_unzip") KB" \
      "$goal" "$(yesno le "$rss_installer" "$rss_unzip")"
  else
    skip "$figure" "$goal" "the installation in tmux did not complete"
  fi
else
  skip "$figure" "$goal" "$why_no_e2e, or /usr/bin/time or zip is missing"
fi

# ---- 7. the DOS build ------------------------------------------------------------

# The DOS installer, built beside DIR; its stack and its time in DOSBox
# through the DOS tests' harness (tests/dos), headless.
dos="$build-dos"
dos_why=""
if ! have clang++ || ! have nasm || ! have ld; then
  dos_why="no clang++, nasm or ld (apt-get install clang nasm binutils)"
else
  say "building the DOS installer in $dos"
  if cmake -S "$root" -B "$dos" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386-msdos.cmake" >"$work/configure-dos.log" 2>&1 &&
    cmake --build "$dos" --target demo -j"$jobs" >"$work/build-dos.log" 2>&1 &&
    "$dos/host/mzexe" "$dos/qninstall.exe.elf" "$work/figures.exe" >"$work/mzexe.txt" 2>&1; then
    read -r image near bss stack < <(sed -n 's/.*load image \([0-9]*\) bytes.*near segment \([0-9]*\) of.*bss \([0-9]*\), stack \([0-9]*\)).*/\1 \2 \3 \4/p' "$work/mzexe.txt")
  else
    dos_why="the DOS build failed (logs: --keep)"
  fi
fi
if [ -z "$dos_why" ] && [ -n "${image:-}" ]; then
  row "DOS load image, qninstall.exe" "$(commas "$image") bytes" "limit 46,000 bytes (the container)" "< 46,000 bytes" "$(yesno lt "$((image + 32))" 46000)"
  row "DOS near segment (image, bss $(commas "$bss"), stack $(commas "$stack"))" "$(commas "$near") bytes" "one segment: 65,536 bytes" "<= 65,520 bytes" "$(yesno le "$near" 65520)"
else
  skip "DOS load image, qninstall.exe" "< 46,000 bytes" "${dos_why:-mzexe gave no figures}"
  skip "DOS near segment" "<= 65,520 bytes" "${dos_why:-mzexe gave no figures}"
fi
screens="$build/tests/dos/qnscreens"
if [ -n "$dos_why" ]; then
  skip "DOS stack headroom, whole installation" ">= 8,192 bytes" "$dos_why"
  skip "DOS whole installation in DOSBox" "-" "$dos_why"
  skip "DOS whole installation on a slow PC" "<= 2.0 x the copy" "$dos_why"
elif ! have dosbox || ! have python3; then
  skip "DOS stack headroom, whole installation" ">= 8,192 bytes" "no dosbox or python3 (apt-get install dosbox python3)"
  skip "DOS whole installation in DOSBox" "-" "no dosbox or python3"
  skip "DOS whole installation on a slow PC" "<= 2.0 x the copy" "no dosbox or python3"
elif [ ! -x "$screens" ]; then
  skip "DOS stack headroom, whole installation" ">= 8,192 bytes" "no $screens (a build with the tests)"
  skip "DOS whole installation in DOSBox" "-" "no $screens"
  skip "DOS whole installation on a slow PC" "<= 2.0 x the copy" "no $screens"
else
  say "running the DOS installer in DOSBox"
  dos_env=(env QN_DOS_BUILD_DIR="$dos" QN_BUILD_DIR="$build" QN_SCREENS="$screens" QN_DOS_TOOLS="$work" QN_DOS_REPORT="$work/dos-report.txt")
  (cd "$root/tests/dos" && "${dos_env[@]}" python3 -m unittest test_stack) >"$work/dos-stack.log" 2>&1
  read -r deepest size < <(sed -n 's/.*deepest use \([0-9]*\) of \([0-9]*\) bytes.*/\1 \2/p' "$work/dos-report.txt" 2>/dev/null)
  if [ -n "${deepest:-}" ]; then
    row "DOS stack headroom, whole installation with the integrity test" "$(commas "$((size - deepest))") bytes" \
      "deepest use $(commas "$deepest") of $(commas "$size") bytes (QNPROBE.EXE)" ">= 8,192 bytes" "$(yesno le 8192 "$((size - deepest))")"
  else
    skip "DOS stack headroom, whole installation" ">= 8,192 bytes" "the probe run gave no report"
  fi
  (cd "$root/tests/dos" && "${dos_env[@]}" python3 time_install.py "$reps") >"$work/dos-time.log" 2>&1
  whole=$(sed -n 's/^a whole DOS installation: *\([0-9.]*\) s/\1/p' "$work/dos-time.log")
  with=$(sed -n 's/^DOSBox run with the installation: *\([0-9.]*\) s.*/\1/p' "$work/dos-time.log")
  if [ -n "$whole" ]; then
    row "DOS whole fresh installation in DOSBox (headless, cycles=max)" "$whole s" "the DOSBox run with it $with s, without it the rest" "-" "-"
  else
    skip "DOS whole installation in DOSBox" "-" "the timed runs failed (logs: --keep)"
  fi
  # The slow PC: fixed cycles, timed inside DOS, so one run repeats exactly.
  (cd "$root/tests/dos" && "${dos_env[@]}" python3 time_install.py --slow) >"$work/dos-slow.log" 2>&1
  slow=$(sed -n 's/^a whole DOS installation: *\([0-9.]*\) s/\1/p' "$work/dos-slow.log")
  untested=$(sed -n 's/^without the integrity test: *\([0-9.]*\) s/\1/p' "$work/dos-slow.log")
  copy=$(sed -n 's/^16 KB read\/XOR\/write copy: *\([0-9.]*\) s.*/\1/p' "$work/dos-slow.log")
  copies=$(sed -n 's/^16 KB read\/XOR\/write copy: .*(median of \(.*\) s)/\1/p' "$work/dos-slow.log")
  if [ -n "$slow" ] && [ -n "$copy" ]; then
    row "DOS whole installation with the integrity test on a slow PC (DOSBox cycles=fixed 3000, timed inside DOS)" \
      "$slow s ($(awk -v a="$slow" -v b="$copy" 'BEGIN { printf "%.2f", a / b }') x the copy)" \
      "16 KB read/XOR/write copy of the 14 files $copy s (median of $copies s); without the integrity test $untested s" \
      "<= 2.0 x the copy" "$(yesno le "$slow" "$(awk -v b="$copy" 'BEGIN { print 2.0 * b }')")"
  else
    skip "DOS whole installation on a slow PC" "<= 2.0 x the copy" "the timed runs failed (logs: --keep)"
  fi
fi

print_table | tee "$work/table.txt"

# --readme: the table, with when and where it was measured, in place of the
# one between the two markers of bench/README.md, so that the figures there
# are always one whole run's.
if [ "$readme" = 1 ]; then
  md="$root/bench/README.md"
  begin="<!-- one run's figures: written by bench/run.sh --readme -->"
  end="<!-- end of the figures -->"
  if grep -qxF "$begin" "$md" && grep -qxF "$end" "$md"; then
    commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "no commit")
    git -C "$root" diff --quiet HEAD -- src bench 2>/dev/null || commit+=" with changes"
    {
      printf 'From `bench/run.sh --readme --repetitions %s` on %s (%s): %s cores, Linux %s.\n\n' \
        "$reps" "$(date -u +%Y-%m-%d)" "$commit" "$(nproc 2>/dev/null || echo '?')" "$(uname -r)"
      echo '```'
      sed '1{/^$/d}' "$work/table.txt"
      echo '```'
    } >"$work/block.md"
    awk -v begin="$begin" -v end="$end" -v block="$work/block.md" '
      $0 == end { skip = 0 }
      !skip { print }
      $0 == begin { while ((getline l < block) > 0) print l; skip = 1 }' "$md" >"$work/README.md" &&
      cat "$work/README.md" >"$md" && say "wrote the table into $md"
  else
    say "no markers for the table in $md: nothing written"
  fi
fi
