# The distributor's kit:
#
#   cmake -S . -B build -DQN_KIT=ON && cmake --build build
#   cmake --install build --prefix P      # or: cd build && cpack -G DEB
#
# installs qnpack and qnseal in P/bin, their manual pages in
# P/share/man/man1, and the installer programs that were built in
# P/share/quarnel/ under qninstall-<platform> (qninstall-dos.exe for DOS),
# where qnpack --for finds them: the static Linux program of this build's
# machine, the aarch64 one and the DOS one. QN_KIT builds the other two in
# nested builds (kit-aarch64/, kit-dos/) where this machine has what they
# need; without it the DOS program comes from QN_DOS_BUILD_DIR when it was
# built there.
include_guard()
if(QN_SANITIZE)
  return()
endif()
option(QN_KIT "Also build the DOS and aarch64 installer programs where this machine can" OFF)
set(QN_KIT_NAME quarnel-release-tools)
# The version the tools' --version gives.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/toolkit.cpp QN_KIT_VERSION REGEX "Quarnel release tools\\) ")
string(REGEX REPLACE ".*Quarnel release tools\\) ([0-9.]+).*" "\\1" QN_KIT_VERSION "${QN_KIT_VERSION}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/toolkit.cpp)
set(QN_KIT_DIR ${CMAKE_BINARY_DIR}/kit)

# The installed tools are linked statically, so that the package needs no
# library; the build's own stay dynamic (tests load a shim into them).
foreach(tool qnpack qnseal)
  add_executable(kit_${tool} ${CMAKE_SOURCE_DIR}/tools/${tool}.cpp)
  target_compile_options(kit_${tool} PRIVATE ${QN_WARNINGS} ${QN_TOOL_OPT})
  target_link_libraries(kit_${tool} PRIVATE qn_toolkit)
  target_link_options(kit_${tool} PRIVATE -static -s)
  set_target_properties(kit_${tool} PROPERTIES OUTPUT_NAME ${tool}
    RUNTIME_OUTPUT_DIRECTORY ${QN_KIT_DIR})
  if(CMAKE_STRIP)
    add_custom_command(TARGET kit_${tool} POST_BUILD
      COMMAND ${CMAKE_STRIP} --remove-section=.comment $<TARGET_FILE:kit_${tool}> VERBATIM)
  endif()
endforeach()
target_link_libraries(kit_qnpack PRIVATE qn_container)
target_link_libraries(kit_qnseal PRIVATE qn_integrity)
install(TARGETS kit_qnpack kit_qnseal RUNTIME DESTINATION bin)

# Manual pages and the package's documents, compressed as Debian keeps
# them (-n: no name or time stamp, so every build gives the same bytes).
set(docs)
foreach(doc man/qnpack.1 man/qnseal.1 changelog)
  get_filename_component(name ${doc} NAME)
  if(doc MATCHES "^man/")
    set(src ${CMAKE_SOURCE_DIR}/tools/${doc})
  else()
    set(src ${CMAKE_SOURCE_DIR}/cmake/kit/${doc})
  endif()
  add_custom_command(OUTPUT ${QN_KIT_DIR}/${name}.gz
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${src} ${QN_KIT_DIR}/${name}.gz
    DEPENDS ${src} VERBATIM)
  list(APPEND docs ${QN_KIT_DIR}/${name}.gz)
endforeach()
add_custom_target(kit_docs ALL DEPENDS ${docs})
install(FILES ${QN_KIT_DIR}/qnpack.1.gz ${QN_KIT_DIR}/qnseal.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/kit/copyright ${QN_KIT_DIR}/changelog.gz
  DESTINATION share/doc/${QN_KIT_NAME})
# Why the static programs and the programs under share/ are meant so.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/kit/lintian-overrides DESTINATION share/lintian/overrides
  RENAME ${QN_KIT_NAME})

# The installer programs: data for qnpack, never run from there.
set(QN_KIT_HOLDS)
if(QN_LINKED STREQUAL "static (musl)")
  install(FILES $<TARGET_FILE:qninstall> DESTINATION share/quarnel
    RENAME qninstall-linux-${CMAKE_SYSTEM_PROCESSOR})
  list(APPEND QN_KIT_HOLDS linux-${CMAKE_SYSTEM_PROCESSOR})
else()
  message(STATUS "kit: no Linux installer program: qninstall is linked ${QN_LINKED}")
endif()

set(QN_DOS_BUILD_DIR ${CMAKE_SOURCE_DIR}/build-dos CACHE PATH
  "The DOS build whose demo release the DOS tests install")
set(QN_KIT_DOS_PROGRAM ${QN_DOS_BUILD_DIR}/qninstall.exe)
if(QN_KIT AND NOT CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  find_program(QN_KIT_CLANG NAMES clang++ clang++-16 clang++-15 clang++-14)
  find_program(QN_KIT_NASM nasm)
  if(QN_KIT_CLANG AND QN_KIT_NASM)
    ExternalProject_Add(kit_dos
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/kit-dos
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/i386-msdos.cmake
                 -DQN_WERROR=${QN_WERROR}
      INSTALL_COMMAND ""
      BUILD_ALWAYS TRUE)
    set(QN_KIT_DOS_PROGRAM ${CMAKE_BINARY_DIR}/kit-dos/qninstall.exe)
  else()
    message(STATUS "kit: no DOS installer program: it needs clang and nasm (apt-get install clang nasm)")
  endif()
  find_program(QN_KIT_ARM_CXX aarch64-linux-gnu-g++)
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    # musl-dev:arm64's settings for g++, where static.cmake finds this
    # machine's.
    string(REPLACE "/${CMAKE_SYSTEM_PROCESSOR}-" "/aarch64-" QN_KIT_ARM_MUSL "${QN_MUSL_GCC}")
    if(QN_KIT_ARM_CXX AND EXISTS ${QN_KIT_ARM_MUSL})
      ExternalProject_Add(kit_aarch64
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${CMAKE_BINARY_DIR}/kit-aarch64
        CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
                   -DCMAKE_BUILD_TYPE=MinSizeRel -DQN_TESTS=OFF -DQN_WERROR=${QN_WERROR}
        BUILD_COMMAND ${CMAKE_COMMAND} -E env MAKEFLAGS=--no-print-directory
                      ${CMAKE_COMMAND} --build <BINARY_DIR> --target qninstall
        INSTALL_COMMAND ""
        BUILD_ALWAYS TRUE)
      install(FILES ${CMAKE_BINARY_DIR}/kit-aarch64/qninstall DESTINATION share/quarnel
        RENAME qninstall-linux-aarch64)
      list(APPEND QN_KIT_HOLDS linux-aarch64)
    else()
      message(STATUS "kit: no aarch64 installer program: it needs g++-aarch64-linux-gnu and "
                     "musl-dev:arm64 (see cmake/aarch64-linux-gnu.cmake)")
    endif()
  endif()
endif()
# The DOS program, when the DOS build ran.
if(NOT CMAKE_CROSSCOMPILING)
  install(FILES ${QN_KIT_DOS_PROGRAM} DESTINATION share/quarnel RENAME qninstall-dos.exe OPTIONAL)
  list(APPEND QN_KIT_HOLDS "dos (from ${QN_KIT_DOS_PROGRAM}, once built)")
endif()
string(REPLACE ";" ", " holds "${QN_KIT_HOLDS}")
message(STATUS "kit: installer programs for ${holds}")

# cpack -G DEB, cpack -G TGZ.
set(CPACK_PACKAGE_NAME ${QN_KIT_NAME})
set(CPACK_PACKAGE_VERSION ${QN_KIT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvandel Software")
set(CPACK_PACKAGE_CONTACT "Orvandel mail team <mailteam@orvandel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools that make Quarnel release installers for DOS and Linux")
# cpack puts the summary before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "qnpack writes the installer file of a Quarnel release: the installer
program with the fourteen release files appended to it. It carries the
installer programs for DOS and for Linux, so one release directory makes
both installers (qnpack --for dos, qnpack --for linux-x86_64). qnseal
seals the release ZIP file with the trailer of the installer's integrity
test, and checks it.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_FILE_NAME ${QN_KIT_NAME}-${QN_KIT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
# Every program in it is static: no dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/kit/cpack-options.cmake)
include(CPack)
