# cmake -DLINKS=<file> -DNINJA=<build.ninja> -P LibraryLayers.cmake
#
# The libraries stand in layers. The common library links nothing of kavo
# above it but the channel library (whose feeder the audit writer calls) and
# the clock; a library that links one above it makes a cycle, which the
# linker can only resolve by naming libraries twice. So no link line of the
# build names a kavo library twice.
cmake_minimum_required(VERSION 3.25)

file(READ "${LINKS}" links)
foreach(lib IN LISTS links)
  if(lib MATCHES "kavo_" AND NOT lib MATCHES "^kavo_(clock|channel)$")
    message(FATAL_ERROR "kavo_common links ${lib}, which stands above it")
  endif()
endforeach()

file(STRINGS "${NINJA}" lines REGEX "^  LINK_LIBRARIES = ")
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "no link line found in ${NINJA}")
endif()
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "[^ ]*libkavo_[a-z_]+\\.a" archives "${line}")
  set(seen)
  foreach(archive IN LISTS archives)
    if(archive IN_LIST seen)
      message(FATAL_ERROR "a link line names ${archive} twice:\n${line}")
    endif()
    list(APPEND seen "${archive}")
  endforeach()
endforeach()
message(STATUS "${count} link lines, no kavo library named twice")
