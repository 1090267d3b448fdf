#!/usr/bin/env bash
# Installs what the build and the tests need, with apt-get, when missing;
# given a build directory (tests/deps.sh build), also DOSBox-X into it.
set -euo pipefail
need=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || need+=(cmake)
have g++ || need+=(g++)
have make || need+=(make)
have tmux || need+=(tmux)
have strace || need+=(strace)  # shows which file the own-file tests' installer opened
have zip || need+=(zip)
have unzip || need+=(unzip)
have python3 || need+=(python3)
have Xvfb || need+=(xvfb)    # a real xterm for the cursor-shape test
have xterm || need+=(xterm)
have screen || need+=(screen)  # GNU screen, a terminal the cursor-shape tests run in
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# Not for a test: with it the build compiles bench/ too, so a change that
# breaks a benchmark program fails the run.
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
have dosbox || need+=(dosbox)      # the DOS build's tests run in DOSBox
have mformat || need+=(mtools)     # and their FAT disk image
# musl, which qninstall is linked against statically (else it falls back
# to the dynamic build, which the empty-root tests skip).
[ -e "/usr/lib/$(uname -m)-linux-musl/libc.a" ] || need+=(musl-tools musl-dev)
[ -e /usr/share/terminfo/i/interix ] || need+=(ncurses-term)  # terminfo entries the key tests read
# The DOS build: clang for real mode, nasm for its entry stub, GNU ld.
have clang++ || need+=(clang)
have nasm || need+=(nasm)          # also the DOS tests' key feeder
have ld.bfd || need+=(binutils)
# The kit's package test: lintian checks the package, man renders its pages.
have lintian || need+=(lintian)
have man || need+=(man-db)
# DOSBox-X, the DOS tests' second machine, built to WebAssembly: the npm
# package emulators at the version tests/dos/package-lock.json pins (with
# its checksum), installed into BUILD_DIR/npm here and never by a test.
have node || need+=(nodejs)
have npm || need+=(npm)
dosbox_x() {
  [ $# -gt 0 ] || return 0
  local pin dir=$1/npm
  pin=$(dirname "$0")/dos
  if cmp -s "$pin/package-lock.json" "$dir/package-lock.json" &&
    [ -f "$dir/node_modules/emulators/package.json" ]; then
    return 0
  fi
  mkdir -p "$dir"
  cp "$pin/package.json" "$pin/package-lock.json" "$dir/"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}
[ ${#need[@]} -eq 0 ] && { dosbox_x "$@"; exit 0; }
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${need[*]} (run: sudo apt-get install ${need[*]})" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${need[@]}" >/dev/null
dosbox_x "$@"
