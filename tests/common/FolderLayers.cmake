# cmake -DLIBRARIES=<file> -DROOT=<folder> -P FolderLayers.cmake
#
# Each library's sources and headers stand in a folder of their own, so the
# link lines' layers can be checked in the sources too: a file may include a
# header of its own folder, or of the folder of a library that its library
# links, directly or through others. A header found in the folder of any
# other library (one above it, or one beside it that it does not link) is a
# use the link line hides until the two libraries meet in one program.
#
# LIBRARIES holds one line per library, "name|folder|linked;libraries"
# (folders relative to ROOT unless absolute; the faults name files relative
# to it). The build writes it from the libraries' own properties, so the
# layers are written once, in the link lines.
cmake_minimum_required(VERSION 3.25)

if(NOT LIBRARIES OR NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DLIBRARIES=<file> -DROOT=<folder> -P FolderLayers.cmake")
endif()

# Reads the libraries: lib_names, and per library lib_dir_<n>, lib_links_<n>;
# folder_owner_<folder> names the library of a folder.
file(STRINGS "${LIBRARIES}" rows)
set(lib_names)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 dir)
  list(SUBLIST fields 2 -1 links)
  get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${ROOT}")
  if(DEFINED "folder_owner_${dir}")
    message(FATAL_ERROR "${dir} holds two libraries: ${folder_owner_${dir}} and ${name}")
  endif()
  set("folder_owner_${dir}" "${name}")
  set("lib_dir_${name}" "${dir}")
  set("lib_links_${name}" "${links}")
  list(APPEND lib_names "${name}")
endforeach()
if(NOT lib_names)
  message(FATAL_ERROR "no library listed in ${LIBRARIES}")
endif()

# reach_<n>: the library itself and every library it links, directly or not.
foreach(name IN LISTS lib_names)
  set(reach "${name}")
  set(todo "${lib_links_${name}}")
  while(todo)
    list(POP_FRONT todo next)
    if(next IN_LIST reach OR NOT DEFINED "lib_dir_${next}")
      continue()
    endif()
    list(APPEND reach "${next}")
    list(APPEND todo ${lib_links_${next}})
  endwhile()
  set("reach_${name}" "${reach}")
endforeach()

# The library whose folder holds the header an include names, looked up as
# the compiler would: beside the including file first, then in the library
# folders and their common parent. Empty for a header of no library (Qt, the
# system, generated files).
function(owner_of_include from_dir header out)
  set(candidates "${from_dir}")
  foreach(name IN LISTS lib_names)
    get_filename_component(parent "${lib_dir_${name}}" DIRECTORY)
    list(APPEND candidates "${lib_dir_${name}}" "${parent}")
  endforeach()
  foreach(base IN LISTS candidates)
    if(EXISTS "${base}/${header}" AND NOT IS_DIRECTORY "${base}/${header}")
      get_filename_component(found "${base}/${header}" ABSOLUTE)
      get_filename_component(found_dir "${found}" DIRECTORY)
      if(DEFINED "folder_owner_${found_dir}")
        set(owner "${folder_owner_${found_dir}}")
      else()
        set(owner "")
      endif()
      set(${out} "${owner}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(faults)
set(scanned 0)
foreach(name IN LISTS lib_names)
  set(dir "${lib_dir_${name}}")
  file(GLOB files LIST_DIRECTORIES false "${dir}/*.h" "${dir}/*.cpp")
  foreach(file IN LISTS files)
    math(EXPR scanned "${scanned} + 1")
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      owner_of_include("${dir}" "${header}" owner)
      if(owner AND NOT owner IN_LIST "reach_${name}")
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
        list(APPEND faults "  ${shown} (${name}) includes ${header} of ${owner}, which ${name} does not link")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "headers of libraries a library does not link:\n${text}")
endif()
list(LENGTH lib_names count)
message(STATUS "${scanned} files in ${count} library folders include only headers of the libraries they link")
