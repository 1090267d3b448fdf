# How qninstall is linked. A release installer runs on its users' machines,
# not on the build machine: it is linked statically against musl, so that
# one file runs on any Linux machine of its architecture, one without any C
# library included. Debian's musl-dev (musl-dev:arm64 for the aarch64 cross
# build) puts musl and musl-gcc's settings for g++ under
# /usr/lib/<arch>-linux-musl; g++ takes those settings for musl's headers,
# start files and libc.a. The installer needs no C++ runtime.
#
# Sets QN_STATIC_COMPILE and QN_STATIC_LINK (empty for the dynamic build)
# and QN_LINKED ("static (musl)" or "dynamic (...)"). -DQN_STATIC=OFF asks
# for the dynamic build.
option(QN_STATIC "Link qninstall statically against musl where musl is installed" ON)
set(QN_STATIC_COMPILE "")
set(QN_STATIC_LINK "")
set(QN_MUSL_GCC "/usr/lib/${CMAKE_SYSTEM_PROCESSOR}-linux-musl/musl-gcc.specs")
if(DEFINED QN_PLATFORM AND NOT QN_PLATFORM STREQUAL "linux")
  set(QN_LINKED "as the ${QN_PLATFORM} toolchain links it")
elseif(NOT QN_STATIC OR QN_SANITIZE)
  set(QN_LINKED "dynamic (QN_STATIC=OFF or a sanitizer build)")
elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(QN_LINKED "dynamic (the static build needs g++ for Linux)")
  message(NOTICE "qninstall: the static build needs g++ for Linux; falling back to the dynamic build, which runs only where the build machine's C library (its version or later) is installed")
elseif(NOT EXISTS ${QN_MUSL_GCC})
  if(CMAKE_CROSSCOMPILING)
    set(pkg "musl-dev:arm64 after dpkg --add-architecture arm64")
  else()
    set(pkg "musl-tools musl-dev")
  endif()
  set(QN_LINKED "dynamic (no musl for ${CMAKE_SYSTEM_PROCESSOR})")
  message(NOTICE "qninstall: no musl for ${CMAKE_SYSTEM_PROCESSOR} (${QN_MUSL_GCC}); falling back to the dynamic build, which runs only where the build machine's C library (its version or later) is installed; for the static build: apt-get install ${pkg}")
else()
  set(QN_STATIC_COMPILE -specs=${QN_MUSL_GCC})
  # -nodefaultlibs: musl's libc alone; no libstdc++, no libgcc.
  set(QN_STATIC_LINK -specs=${QN_MUSL_GCC} -static -nodefaultlibs)
  set(QN_LINKED "static (musl)")
endif()
