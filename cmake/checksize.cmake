# Fails the build when the stripped installer reaches the container offset.
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
if(size GREATER_EQUAL LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes: it must stay below ${LIMIT}")
endif()
message(STATUS "${name}: ${size} bytes (limit ${LIMIT})")
