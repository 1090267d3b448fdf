# The DOS build (see cmake/i386-msdos.cmake): the installer program
# qninstall.exe, its stack-probe twin qnprobe.exe, and the demo release.
include_guard()

find_program(QN_NASM nasm)
find_program(QN_LD NAMES ld.bfd ld)
if(NOT QN_NASM OR NOT QN_LD)
  message(FATAL_ERROR "the DOS build needs nasm and GNU ld (apt-get install nasm binutils)")
endif()
# Bytes of stack: the deepest use over a whole installation and the
# integrity test, and at least 8 KB more (QNSTACK.TXT from qnprobe.exe).
set(QN_DOS_STACK 16384 CACHE STRING "Stack bytes of the DOS program")

# The tools that run during the build, made for the build host by a build
# of this project for it, whose demo release packs our program.
set(QN_HOST_DIR ${CMAKE_BINARY_DIR}/host)
set(QN_DOS_PROGRAM ${CMAKE_BINARY_DIR}/qninstall.exe)
set(QN_DOS_PROBE ${CMAKE_BINARY_DIR}/qnprobe.exe)
set(QN_DOS_DEMO ${CMAKE_BINARY_DIR}/demo)
# CMake hands its own compiler down as CXX: the host build is to find the
# host's, not the DOS build's clang.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=CXX
          ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${QN_HOST_DIR} -DCMAKE_BUILD_TYPE=Release
          -DQN_TESTS=OFF -DQN_WERROR=${QN_WERROR} -DQN_DEMO_PROGRAM=${QN_DOS_PROGRAM}
          -DQN_DEMO_DIR=${QN_DOS_DEMO}
  RESULT_VARIABLE host_failed OUTPUT_QUIET)
if(host_failed)
  message(FATAL_ERROR "the build host's tools could not be configured in ${QN_HOST_DIR}")
endif()
# The host build runs as a make of its own: the outer make's job server is
# not handed down to it, and it would only warn about that.
set(QN_HOST_BUILD ${CMAKE_COMMAND} -E env MAKEFLAGS=--no-print-directory
    ${CMAKE_COMMAND} --build ${QN_HOST_DIR})
add_custom_target(host_tools
  COMMAND ${QN_HOST_BUILD} --target mzexe qnpack qnseal mkdemo
  COMMENT "Building the tools for the build host"
  VERBATIM)

# The installer's C++: every shared source and the DOS layer.
file(GLOB QN_DOS_SOURCES CONFIGURE_DEPENDS src/*/*.cpp src/platform/msdos/*.cpp)
add_library(qn_dos OBJECT ${QN_DOS_SOURCES})
target_include_directories(qn_dos PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform/msdos/include)
target_compile_options(qn_dos PRIVATE ${QN_WARNINGS} ${QN_SMALL})

# The entry stub, and its twin that writes the stack's deepest use at exit.
set(stub ${CMAKE_SOURCE_DIR}/src/platform/msdos/start.asm)
set(stubdir ${CMAKE_SOURCE_DIR}/src/platform/msdos/)
set(stubparts ${stub} ${stubdir}libc.asm)
add_custom_command(OUTPUT start.o
  COMMAND ${QN_NASM} -f elf32 -i ${stubdir} -o start.o ${stub}
  DEPENDS ${stubparts} VERBATIM)
add_custom_command(OUTPUT start-probe.o
  COMMAND ${QN_NASM} -f elf32 -DSTACK_REPORT -i ${stubdir} -o start-probe.o ${stub}
  DEPENDS ${stubparts} VERBATIM)

set(script ${CMAKE_SOURCE_DIR}/cmake/msdos.ld)
foreach(kind program probe)
  if(kind STREQUAL "program")
    set(start start.o)
    set(out ${QN_DOS_PROGRAM})
  else()
    set(start start-probe.o)
    set(out ${QN_DOS_PROBE})
  endif()
  # mzexe fails the build when the program reaches the container offset or
  # its segment does not fit 64 KB, and prints the figures.
  add_custom_command(OUTPUT ${out}
    COMMAND ${QN_LD} -m elf_i386 -T ${script} --defsym=__stack_size=${QN_DOS_STACK}
            --gc-sections -z noexecstack --no-warn-rwx-segments -o ${out}.elf
            ${start} $<TARGET_OBJECTS:qn_dos>
    COMMAND ${QN_HOST_DIR}/mzexe ${out}.elf ${out}
    DEPENDS ${start} qn_dos $<TARGET_OBJECTS:qn_dos> ${script} host_tools
    COMMENT "Linking the DOS program ${out}"
    COMMAND_EXPAND_LISTS VERBATIM)
endforeach()
add_custom_target(qninstall ALL DEPENDS ${QN_DOS_PROGRAM} ${QN_DOS_PROBE})

# The demo release as a DOS installer, and the probe packed with the same
# release files (QNPROBE.EXE, for the stack test).
add_custom_target(demo
  COMMAND ${QN_HOST_BUILD} --target demo
  COMMAND ${QN_HOST_DIR}/qnpack ${QN_DOS_PROBE} ${QN_DOS_DEMO}/release ${QN_DOS_DEMO}/QNPROBE.EXE
  DEPENDS qninstall
  COMMENT "Making the DOS demo release in ${QN_DOS_DEMO}"
  VERBATIM)
