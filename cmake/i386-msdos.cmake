# The DOS build: the installer as a real-mode MZ program for DOS on an 80386
# or later, compiled by clang for 16-bit real mode, its stub assembled by
# nasm, linked by GNU ld into one flat segment (cmake/msdos.ld) and written
# as an MZ file by our own mzexe:
#
#   apt-get install clang nasm binutils
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/i386-msdos.cmake
#   cmake --build build-dos --target demo
#
# makes build-dos/qninstall.exe and the demo release in build-dos/demo/. The
# tools that run during the build (mzexe, qnpack, qnseal, mkdemo) are built
# for the build host in build-dos/host/.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
find_program(QN_DOS_CXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(NOT QN_DOS_CXX)
  message(FATAL_ERROR "the DOS build needs clang++ (apt-get install clang)")
endif()
set(CMAKE_CXX_COMPILER ${QN_DOS_CXX})
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none)
# DOSBox 0.74 hangs on the i686 instructions (CMOV): plain 80386 code.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -nostdlib")
# No C library to link a test program with.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(QN_PLATFORM msdos CACHE STRING "The platform layer to build: linux or msdos" FORCE)
