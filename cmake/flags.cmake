# The build's one policy for compiler and linker flags:
#   QN_WARNINGS       every target (-Werror with QN_WERROR)
#   QN_TOOL_WARNINGS  the release tools' (tools/), a little stricter
#   QN_TOOL_OPT       the tools, the demo generator, the benchmarks
#   QN_SMALL          the installer's code: small, no exceptions, no RTTI,
#                     no unwinding tables (the DOS build's flags too)
#   QN_OPT            the installer program's own level, -Oz where there is
#   QN_INSTALLER_COMPILE / QN_INSTALLER_LINK
#                     the installer program as one link-time optimised unit
#                     (it and its benchmark twin)
# A toolchain file may add its target's own (QN_TARGET_SMALL).
include_guard()
include(CheckCXXCompilerFlag)

set(QN_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
if(QN_WERROR)
  list(APPEND QN_WARNINGS -Werror)
endif()
set(QN_TOOL_WARNINGS ${QN_WARNINGS} $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast>)
set(QN_TOOL_OPT -O2)

set(QN_SMALL -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-unwind-tables -fno-threadsafe-statics -ffunction-sections -fdata-sections
    -fno-stack-protector)
if(QN_PLATFORM STREQUAL "msdos")
  list(APPEND QN_SMALL -fno-pic)
else()
  list(APPEND QN_SMALL -fno-plt -fno-pie)
  # x86: arrays aligned as the ABI asks (16 bytes), not to 32, so that no
  # table's padding depends on which file defines its neighbours.
  check_cxx_compiler_flag(-malign-data=abi QN_HAVE_ALIGN_DATA)
  if(QN_HAVE_ALIGN_DATA)
    list(APPEND QN_SMALL -malign-data=abi)
  endif()
  # Position-dependent code is smaller; every program here links without PIE.
  add_link_options(-no-pie)
endif()

if(QN_SANITIZE)
  set(QN_SAN -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${QN_SAN})
  add_link_options(${QN_SAN})
else()
  check_cxx_compiler_flag(-Oz QN_HAVE_OZ)
  set(QN_OPT -Os)
  if(QN_HAVE_OZ)
    set(QN_OPT -Oz)
  endif()
endif()
set(QN_INSTALLER_COMPILE ${QN_WARNINGS} ${QN_SMALL} ${QN_OPT} ${QN_TARGET_SMALL} -flto)
set(QN_INSTALLER_LINK -flto ${QN_OPT} ${QN_TARGET_SMALL})
