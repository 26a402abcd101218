# cmake -DROOT=<folder> -P TestFolders.cmake
#
# The tests, fuzz targets and benchmarks of a subsystem stand in its folder
# under tests/, fuzz/ and bench/; what several folders share stands in the
# support folder of the three. A source may include a header of its own
# folder, of a support folder (tests/support for all three, fuzz/support and
# bench/support for their own), of src or of the simulator; a header found
# only in another subsystem's test folder ties the two folders' tests
# together behind the include path, and is named here. tests/fixtures holds
# data, and is not read.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<folder> -P TestFolders.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# A subsystem's test folder: <kind>/<subsystem>, support and fixtures aside.
function(subsystem_folder path out)
  file(RELATIVE_PATH relative "${ROOT}" "${path}")
  set(folder "")
  if(relative MATCHES "^(tests|fuzz|bench)/([^/]+)/")
    set(folder "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_2 MATCHES "^(support|fixtures)$")
      set(folder "")
    endif()
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# allowed_<name>: a header of that name stands where any folder may include
# it; foreign_<name>: the subsystem test folders that hold one.
file(GLOB_RECURSE allowed_headers LIST_DIRECTORIES false
     "${ROOT}/src/*.h" "${ROOT}/sim/*.h" "${ROOT}/tests/support/*.h")
foreach(header IN LISTS allowed_headers)
  get_filename_component(name "${header}" NAME)
  set("allowed_${name}" TRUE)
endforeach()
set(sources)
foreach(kind IN ITEMS tests fuzz bench)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${ROOT}/${kind}/*.h" "${ROOT}/${kind}/*.cpp")
  list(APPEND sources ${found})
endforeach()
foreach(file IN LISTS sources)
  subsystem_folder("${file}" folder)
  if(folder AND file MATCHES "\\.h$")
    get_filename_component(name "${file}" NAME)
    list(APPEND "foreign_${name}" "${folder}")
  endif()
endforeach()

set(faults 0)
foreach(file IN LISTS sources)
  subsystem_folder("${file}" folder)
  if(NOT folder)
    continue()
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  string(REGEX MATCH "^(tests|fuzz|bench)" kind "${folder}")
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    get_filename_component(name "${header}" NAME)
    # Found beside the source, the compiler takes that one: it must stay in
    # the source's own folder.
    get_filename_component(beside "${header}" ABSOLUTE BASE_DIR "${dir}")
    if(EXISTS "${beside}")
      subsystem_folder("${beside}" owner)
      if(owner AND NOT owner STREQUAL folder)
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
        message("${shown} includes ${header} of ${owner}")
        math(EXPR faults "${faults} + 1")
      endif()
      continue()
    endif()
    if(DEFINED "allowed_${name}" OR EXISTS "${ROOT}/${kind}/support/${header}")
      continue()
    endif()
    set(owners "${foreign_${name}}")
    list(REMOVE_ITEM owners "${folder}")
    if(owners)
      file(RELATIVE_PATH shown "${ROOT}" "${file}")
      list(JOIN owners ", " owners)
      message("${shown} includes ${header} of ${owners}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) of another subsystem's test folder: move what they share into a support folder")
endif()
