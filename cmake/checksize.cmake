# Fails the build when the stripped installer reaches the container offset.
file(SIZE "${FILE}" size)
if(size GREATER_EQUAL LIMIT)
  message(FATAL_ERROR "qninstall is ${size} bytes: it must stay below ${LIMIT}")
endif()
message(STATUS "qninstall: ${size} bytes (limit ${LIMIT})")
