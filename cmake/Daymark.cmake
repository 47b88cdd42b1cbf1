# Helpers shared by every subsystem's CMakeLists.

set(DAYMARK_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# daymark_library(<target> [DIRS dir...] LINKS lib...)
# One static library per subsystem; its sources are every .cpp/.h in the
# listed folders (default: the current folder).
function(daymark_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  add_library(${target} STATIC ${sources})
  # Headers are included with their path from src/ ("platform/SqlCipher.h"),
  # so every include names the layer it reaches into.
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${DAYMARK_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
endfunction()

# daymark_test(<name> [LOOKS] [KILL] [SHARDS n] [KILL_SHARDS n] [COST seconds]
#              LINKS lib... [DEPENDS target...] [DEFINITIONS def...]
#              [INCLUDES dir...])
# One GoogleTest binary per subsystem built from every .cpp in the current
# folder plus the shared test main, registered with CTest. Tests run on the
# offscreen platform with a private home folder. DEPENDS, DEFINITIONS and
# INCLUDES go to every program made here.
# SHARDS n runs the program as n CTest tests, each a GoogleTest shard of its
# tests (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), so that a long program
# spreads over the machine's cores and no part runs long.
# LOOKS: the program's tests of what its windows look like (named
# *Screens* or *Looks*) run apart under LANG=C (<name>.looks): the system
# locale furthest from the interface's, where an English date or a cut
# header would show; the other runs leave them out.
# KILL: the program's kill tests (named *Kill*: child processes killed at
# random moments of a write) run most of their rounds in the normal build,
# where a round is cheap: there a program of their own, <name>_kill, is
# made of the files that hold them and the folder's files without tests,
# and runs as <name>.kill.<i> (KILL_SHARDS parts, label kill; the target
# daymark_kill_tests builds them all), while the full program's parts leave
# them out. The sanitizer build runs them in the full program's parts with
# the few rounds TestSupport::KillRounds gives there.
# ALONE pattern...: GoogleTest patterns of tests that take long in the
# sanitizer build; there each pattern's tests run as a part of their own,
# <name>.<SHARDS + i>, and the shards leave them out. A shard takes every
# n-th test, so two long tests that fall into one shard would make a part
# twice as long as any other.
# COST: the seconds the whole program takes in the sanitizer build on a
# quiet machine, so that CTest starts the longest parts first.
set(DAYMARK_TEST_TIMEOUT 1800 CACHE STRING "Seconds a CTest part may take; only a hang reaches it")
set(daymark_looks_filter "*Screens*:*Looks*")
set(daymark_kill_filter "*Kill*")
if(NOT TARGET daymark_kill_tests)
  add_custom_target(daymark_kill_tests)
endif()

# daymark_add_test_parts(<test name> <program> <shards> <cost> <labels> env...)
function(daymark_add_test_parts name program shards cost labels)
  set(environment ${ARGN})
  if(shards LESS 2)
    add_test(NAME ${name} COMMAND ${program})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${DAYMARK_TEST_TIMEOUT}
      COST ${cost} LABELS "${labels}")
    return()
  endif()
  math(EXPR last "${shards} - 1")
  math(EXPR part_cost "${cost} / ${shards}")
  foreach(index RANGE ${last})
    add_test(NAME ${name}.${index} COMMAND ${program})
    set_tests_properties(${name}.${index} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
      TIMEOUT ${DAYMARK_TEST_TIMEOUT} COST ${part_cost} LABELS "${labels}")
  endforeach()
endfunction()

# daymark_test_program(<target> sources...): a test program with the
# settings of daymark_test's arguments in the caller's scope.
macro(daymark_test_program target)
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # In the sanitizer build the tests' own code is not optimised: it compiles
  # in half the time and the code under test is still the libraries'.
  target_compile_options(${target} PRIVATE ${DAYMARK_WARNINGS} $<$<BOOL:${DAYMARK_SANITIZE}>:-O0>)
  target_link_libraries(${target} PRIVATE daymark_testmain ${ARG_LINKS} GTest::gtest GTest::gmock)
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  endif()
endmacro()

function(daymark_test name)
  cmake_parse_arguments(ARG "LOOKS;KILL" "SHARDS;KILL_SHARDS;COST" "LINKS;DEPENDS;DEFINITIONS;INCLUDES;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  daymark_test_program(${name} ${sources})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 10)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;DAYMARK_SHIPPED_DIR=${DAYMARK_SHIPPED_DIR};DAYMARK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  set(excluded "")
  if(ARG_LOOKS)
    daymark_add_test_parts(${name}.looks ${name} 1 5 "looks"
      "${environment};GTEST_FILTER=${daymark_looks_filter};LANG=C;LC_ALL=;LC_MESSAGES=;LC_TIME=;LANGUAGE=")
    set(excluded "${daymark_looks_filter}")
  endif()
  if(ARG_KILL AND NOT DAYMARK_SANITIZE)
    # The files that hold kill tests, and those that hold no test at all
    # (the folder's shared fixtures and helpers).
    set(kill_sources)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        list(APPEND kill_sources ${source})
        continue()
      endif()
      file(STRINGS ${source} tests REGEX "^TEST(_F|_P)?\\(")
      file(STRINGS ${source} kills REGEX "^TEST(_F|_P)?\\([A-Za-z0-9_]*Kill|^TEST(_F|_P)?\\([A-Za-z0-9_]*, *[A-Za-z0-9_]*Kill")
      if(kills OR NOT tests)
        list(APPEND kill_sources ${source})
      endif()
    endforeach()
    daymark_test_program(${name}_kill ${kill_sources})
    # Their code is not what is tested: unoptimised, it compiles in a
    # fraction of the time.
    target_compile_options(${name}_kill PRIVATE -O0)
    add_dependencies(daymark_kill_tests ${name}_kill)
    if(NOT ARG_KILL_SHARDS)
      set(ARG_KILL_SHARDS 1)
    endif()
    daymark_add_test_parts(${name}.kill ${name}_kill ${ARG_KILL_SHARDS} 60 "kill"
      "${environment};GTEST_FILTER=${daymark_kill_filter}")
    if(excluded)
      set(excluded "${excluded}:${daymark_kill_filter}")
    else()
      set(excluded "${daymark_kill_filter}")
    endif()
  endif()
  if(ARG_ALONE AND DAYMARK_SANITIZE)
    # Every part gets an even share of the program's cost, a long test's
    # part half as much again, so that CTest starts it among the first.
    list(LENGTH ARG_ALONE alone_count)
    math(EXPR alone_cost "${ARG_COST} * 3 / (2 * (${ARG_SHARDS} + ${alone_count}))")
    math(EXPR ARG_COST "${ARG_COST} * ${ARG_SHARDS} / (${ARG_SHARDS} + ${alone_count})")
    set(index ${ARG_SHARDS})
    foreach(pattern IN LISTS ARG_ALONE)
      if(excluded)
        set(filter "${pattern}-${excluded}")
      else()
        set(filter "${pattern}")
      endif()
      daymark_add_test_parts(${name}.${index} ${name} 1 ${alone_cost} "" "${environment};GTEST_FILTER=${filter}")
      math(EXPR index "${index} + 1")
    endforeach()
    list(JOIN ARG_ALONE ":" alone_filter)
    if(excluded)
      set(excluded "${excluded}:${alone_filter}")
    else()
      set(excluded "${alone_filter}")
    endif()
  endif()
  if(excluded)
    set(environment "${environment};GTEST_FILTER=-${excluded}")
  endif()
  daymark_add_test_parts(${name} ${name} ${ARG_SHARDS} ${ARG_COST} "" "${environment}")
endfunction()

# Precompiled headers: clang reads its precompiled header lazily and
# compiles a typical file here in about half the time with it. GCC loads the
# whole file (about 200 MB for these headers) into every compiler process,
# which gains a fifth with two jobs and loses with eight, so it is off there
# by default.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(daymark_pch_default ON)
else()
  set(daymark_pch_default OFF)
endif()
option(DAYMARK_PCH "Precompile the library headers of every target" ${daymark_pch_default})

function(daymark_collect_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    daymark_collect_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# daymark_finish_targets()
# Called once every target exists. With DAYMARK_PCH every library and program
# gets the precompiled header cmake/PrecompiledHeaders.h (Qt, GoogleTest and
# standard headers), each target its own copy since their definitions
# differ; a build without it (the GCC build) shows a missing include of a
# library header. With DAYMARK_FUZZ every library is instrumented for the
# fuzzer's coverage.
function(daymark_finish_targets)
  daymark_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    # A precompiled header costs about as much as three files it serves.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources source_count)
    if(DAYMARK_PCH AND source_count GREATER 3 AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_precompile_headers(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.h>")
      if(DAYMARK_CCACHE)
        # ccache can only reuse a result whose precompiled header carries no
        # time stamp.
        target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
      endif()
    endif()
    if(DAYMARK_FUZZ AND type STREQUAL "STATIC_LIBRARY")
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endforeach()
endfunction()
