# Cross build for 64-bit ARM Linux with Debian's cross compiler, the tests run
# through qemu-user:
#
#   apt-get install g++-aarch64-linux-gnu qemu-user
#   dpkg --add-architecture arm64 && apt-get update
#   apt-get install libc6:arm64 libstdc++6:arm64 musl-dev:arm64
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Without qemu-aarch64 the programs still build; the tests are left out.
# qninstall is linked statically against the target's musl (musl-dev:arm64;
# see static.cmake). Its code is small enough for the tiny code model (all
# of it within 1 MB), which reaches data in one instruction instead of two.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QN_TRIPLE aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER ${QN_TRIPLE}-g++)
set(CMAKE_C_COMPILER ${QN_TRIPLE}-gcc)  # GoogleTest's project enables C
set(CMAKE_FIND_ROOT_PATH /usr/${QN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QN_TARGET_SMALL -mcmodel=tiny -fomit-frame-pointer)
find_program(QN_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(QN_QEMU AND EXISTS /lib/ld-linux-aarch64.so.1)
  # The target's C library installed beside the host's (apt-get install
  # libc6:arm64 libstdc++6:arm64 after dpkg --add-architecture arm64).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QN_QEMU})
elseif(QN_QEMU)
  # The loader from the cross root. qemu then shows that root as "/" to a
  # directory listing, so names under / that differ in case from the host's
  # are not found (the DOS names tests see C:\TMP fail).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QN_QEMU} -L /usr/${QN_TRIPLE})
endif()
