# Cross build for 64-bit ARM Linux with Debian's cross compiler, the tests run
# through qemu-user:
#
#   apt-get install g++-aarch64-linux-gnu qemu-user
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Without qemu-aarch64 the programs still build; the tests are left out.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QN_TRIPLE aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER ${QN_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(QN_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(QN_QEMU)
  # -L: the target's dynamic loader and C library live under the cross root.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QN_QEMU} -L /usr/${QN_TRIPLE})
endif()
