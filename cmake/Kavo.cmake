# Build conventions shared by every subsystem.

add_compile_options(-Wall -Wextra)

# The linker the compiler drives ('' keeps its default). lld links a test
# program that holds most of kavo in about a third of ld.bfd's time.
set(KAVO_LINKER "" CACHE STRING "Linker to use (-fuse-ld=<name>): '', 'lld', 'gold'")
if(KAVO_LINKER)
  add_link_options(-fuse-ld=${KAVO_LINKER})
endif()

# How debug information is kept. Development builds link about a hundred
# test programs, each with its own copy of most of kavo, so the debug
# information copied into every one of them is most of a build tree and most
# of the linkers' work. 'compressed' keeps it zlib-compressed, in the objects
# and in the programs. 'split' also keeps the bulk of it in a .dwo file beside
# each object, so that a program carries only its line tables and an index to
# them: gdb and llvm-symbolizer follow the paths recorded in the program, so
# the .dwo files must stay in the build tree. GCC's sanitizer runtimes read no
# .dwo file (their reports would lose file and line), so the GCC sanitizer
# builds keep to 'compressed'.
set(KAVO_DEBUG_INFO "" CACHE STRING "How debug information is kept: '' (as the compiler does), 'compressed', 'split'")
if(KAVO_DEBUG_INFO MATCHES "^(compressed|split)$")
  add_compile_options(-gz)
  add_link_options(-gz)
elseif(KAVO_DEBUG_INFO)
  message(FATAL_ERROR "KAVO_DEBUG_INFO is '${KAVO_DEBUG_INFO}'; it may be '', 'compressed' or 'split'")
endif()
if(KAVO_DEBUG_INFO STREQUAL "split")
  add_compile_options(-gsplit-dwarf)
  # The name tables GCC writes beside split debug information would be a good
  # part of every program; the linker turns them into gdb's compact index.
  if(KAVO_LINKER MATCHES "^(lld|gold)$")
    add_link_options(-Wl,--gdb-index)
  endif()
endif()
# GCC's "undefined" leaves out float-cast-overflow (a double cast into an
# integer it does not fit), which the asan preset names of its own; clang's
# includes it. Either way a finding ends the program.
if(KAVO_SANITIZE)
  add_compile_options(-fsanitize=${KAVO_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=${KAVO_SANITIZE})
endif()

# Folder the programs are laid out in as they are installed under /opt/kavo
# (bin/, schemas/, doc/ ...). The host sandbox copies it into place.
set(KAVO_STAGE_DIR "${CMAKE_BINARY_DIR}/opt-kavo")
file(MAKE_DIRECTORY ${KAVO_STAGE_DIR}/bin)

# The host sandbox launcher: runs a command inside a fresh bubblewrap root.
set(KAVO_SANDBOX "${CMAKE_BINARY_DIR}/kavo-sandbox")
configure_file(${CMAKE_SOURCE_DIR}/tests/host/kavo-sandbox.in ${KAVO_SANDBOX} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# kavo_program(<target>): the program also lands in the staged bin/ folder.
function(kavo_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVO_STAGE_DIR}/bin)
endfunction()

# Tests labelled "threads" also build and run under ThreadSanitizer (preset
# tsan), which builds only this target.
add_custom_target(kavo_threads_tests)

# kavo_add_test(NAME n LABELS l... SOURCES s... LIBS x... [SANDBOX [INSTALLED]] [THREADS] [TIMEOUT t]
#               [SIMULATOR] [FAKE_ENGINE] [RUNS program...] [DEPENDS target...])
# A GoogleTest program with the shared main (it creates the QCoreApplication;
# a program with a main of its own keeps that one). Every test case becomes
# its own CTest test; with SANDBOX each one runs in a fresh host sandbox, so
# they can run in parallel, and with INSTALLED the program runs there from
# /opt/kavo/bin, beside the installed files, as kavo does.
# SIMULATOR links the controller simulator, for cases against it in the
# test's own process. FAKE_ENGINE builds the fake deployment engine first and
# names it in FAKE_MIREL. RUNS names the real programs its cases start or
# find in their installed tree (kavo, vantorsim, zorbmirel_drop_table_x64):
# they are built first (kavo with its installed files), and the test carries
# the label e2e. DEPENDS names further targets built first (installed files,
# a probe the cases run).
function(kavo_add_test)
  cmake_parse_arguments(T "SANDBOX;THREADS;INSTALLED;SIMULATOR;FAKE_ENGINE" "NAME;TIMEOUT"
                        "LABELS;SOURCES;LIBS;RUNS;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE kavo_test_main ${T_LIBS})
  if(T_SIMULATOR)
    target_link_libraries(${T_NAME} PRIVATE kavo_sim)
  endif()
  if(T_FAKE_ENGINE)
    target_compile_definitions(${T_NAME} PRIVATE FAKE_MIREL="$<TARGET_FILE:fake_mirel>")
    list(APPEND T_DEPENDS fake_mirel)
  endif()
  if(T_RUNS)
    if(NOT "e2e" IN_LIST T_LABELS)
      list(APPEND T_LABELS e2e)
    endif()
    list(APPEND T_DEPENDS ${T_RUNS})
    if("kavo" IN_LIST T_RUNS)
      list(APPEND T_DEPENDS kavo_resources)
    endif()
  endif()
  if(T_DEPENDS)
    list(REMOVE_DUPLICATES T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  get_target_property(shared_headers kavo_test_support PRECOMPILE_HEADERS)
  if(shared_headers)
    target_precompile_headers(${T_NAME} REUSE_FROM kavo_test_support)
  endif()
  if(T_THREADS)
    list(APPEND T_LABELS threads)
    add_dependencies(kavo_threads_tests ${T_NAME})
  endif()
  if(T_SANDBOX AND T_INSTALLED)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${KAVO_SANDBOX};--as-installed")
  elseif(T_SANDBOX)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${KAVO_SANDBOX})
  endif()
  # NO_PRETTY_VALUES: a test of a parameter table is named by the suite's
  # name generator alone. Otherwise CMake appends gtest's print of the
  # parameter, which for a struct is a byte dump holding addresses, so the
  # names would change from build to build.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  # Properties with list values (several labels, two variables) cannot pass
  # through gtest_discover_tests: its generated script splits them, so that
  # "common;threads" would set the label "common" and a property "threads".
  # A script of our own, read by CTest right after the discovered tests, sets
  # them on every test of the program.
  # A test labelled slow, and a case of KAVO_LONG_CASES, gets a cost, so
  # that CTest starts it before the short ones even on a fresh tree, which
  # has no times of earlier runs: started last, a case of half a minute
  # would run on alone at the end.
  set(cost 0)
  if("slow" IN_LIST T_LABELS)
    set(cost 100)
  endif()
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake")
  file(WRITE "${props}"
    "set(kavo_long_cases \"${KAVO_LONG_CASES}\")\n"
    "foreach(kavo_test IN LISTS ${T_NAME}_TESTS)\n"
    "  set(kavo_cost ${cost})\n"
    "  list(FIND kavo_long_cases \"\${kavo_test}\" kavo_at)\n"
    "  if(kavo_cost EQUAL 0 AND NOT kavo_at EQUAL -1)\n"
    "    set(kavo_cost 50)\n"
    "  endif()\n"
    "  set_tests_properties(\"\${kavo_test}\" PROPERTIES LABELS \"${T_LABELS}\" COST \${kavo_cost}\n"
    "    ENVIRONMENT \"KAVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};KAVO_BINARY_DIR=${CMAKE_BINARY_DIR}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# kavo_add_bench(NAME n SOURCES s... LIBS x...)
function(kavo_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KAVO_BUILD_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
  # What the benchmark folders share (the ratios, the sandbox re-run).
  target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# kavo_folder_libraries(<folder> <out>): the libraries made in <folder> and
# in the folders below it, once their targets exist.
function(kavo_folder_libraries folder out)
  set(libraries)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    kavo_folder_libraries(${subfolder} below)
    list(APPEND libraries ${below})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# kavo_instrument_libraries(<folder>): in the fuzz preset every library made in
# <folder> is built with libFuzzer's coverage instrumentation (but without its
# main), so the targets that drive it see its branches. Called for each
# subsystem folder once its targets exist.
function(kavo_instrument_libraries folder)
  if(NOT KAVO_BUILD_FUZZ)
    return()
  endif()
  kavo_folder_libraries(${folder} targets)
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endfunction()

# kavo_add_fuzz(NAME n LABEL subsystem SOURCES s... LIBS x... CORPUS dir [SANDBOX])
# A libFuzzer target, and a CTest test (labels fuzz and the subsystem) that
# runs it for KAVO_FUZZ_SECONDS on its seed corpus; with SANDBOX the run
# happens inside a host sandbox (for targets that reach host paths).
set(KAVO_FUZZ_SECONDS 20 CACHE STRING "How long CI runs each fuzz target")
# The fuzz preset builds only this target: its tests run the fuzz targets
# alone, and the unit tests built with clang would double the build.
add_custom_target(kavo_fuzz_targets)
function(kavo_add_fuzz)
  cmake_parse_arguments(F "SANDBOX" "NAME;LABEL;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT KAVO_BUILD_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  # What the fuzz folders share (the in-process controller of a target).
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/support)
  add_dependencies(kavo_fuzz_targets ${F_NAME})
  set(launcher)
  if(F_SANDBOX)
    set(launcher ${KAVO_SANDBOX} --)
  endif()
  add_test(NAME ${F_NAME}
           COMMAND ${launcher} ${CMAKE_SOURCE_DIR}/fuzz/run-fuzzer.sh $<TARGET_FILE:${F_NAME}> ${F_CORPUS}
                   ${KAVO_FUZZ_SECONDS})
  set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz;${F_LABEL}" TIMEOUT 600)
endfunction()
