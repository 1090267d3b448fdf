#!/usr/bin/env bash
# Installs what the build and the tests need, with apt-get, when missing.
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
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${need[*]} (run: sudo apt-get install ${need[*]})" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${need[@]}" >/dev/null
