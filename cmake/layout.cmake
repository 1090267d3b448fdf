# Facts of the installer file that the build needs, read from their one
# home, src/container/layout.h:
#   QN_CONTAINER_OFFSET  where the container starts: the program ends before
#   QN_RELEASE_STAMP     the release's time stamp, as touch -d takes it
include_guard()

set(layout ${CMAKE_SOURCE_DIR}/src/container/layout.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${layout})
file(READ ${layout} text)
foreach(name ContainerOffset ReleaseStampDate ReleaseStampTime)
  if(NOT text MATCHES "[ \n]${name} = ([0-9]+),")
    message(FATAL_ERROR "${layout}: no ${name}")
  endif()
  set(${name} ${CMAKE_MATCH_1})
endforeach()
set(QN_CONTAINER_OFFSET ${ContainerOffset})
# Unpacked as DOS packs them: year-1980:7 month:4 day:5, hours:5 minutes:6
# seconds/2:5.
math(EXPR year "(${ReleaseStampDate} >> 9) + 1980")
math(EXPR month "(${ReleaseStampDate} >> 5) & 15")
math(EXPR day "${ReleaseStampDate} & 31")
math(EXPR hours "${ReleaseStampTime} >> 11")
math(EXPR minutes "(${ReleaseStampTime} >> 5) & 63")
math(EXPR seconds "(${ReleaseStampTime} & 31) * 2")
foreach(v month day hours minutes seconds)
  string(LENGTH "${${v}}" n)
  if(n LESS 2)
    set(${v} 0${${v}})
  endif()
endforeach()
set(QN_RELEASE_STAMP "${year}-${month}-${day} ${hours}:${minutes}:${seconds}")
unset(text)
unset(layout)
