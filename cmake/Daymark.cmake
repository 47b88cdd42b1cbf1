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

# daymark_test(<name> LINKS lib...)
# One GoogleTest binary per subsystem built from every .cpp in the current
# folder plus the shared test main, registered with CTest. Tests run on the
# offscreen platform with a private home folder.
# SHARDS n runs the program as n CTest tests, each a GoogleTest shard of its
# tests (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), so that a long program
# spreads over the machine's cores and each part keeps within the time-out.
# LOOKS: the program's tests of what its windows look like (named
# *Screens* or *Looks*) run apart under LANG=C (<name>.looks): the system
# locale furthest from the interface's, where an English date or a cut
# header would show; the other runs leave them out.
function(daymark_test name)
  cmake_parse_arguments(ARG "LOOKS" "SHARDS" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # In the sanitizer build the tests' own code is not optimised: it compiles
  # in half the time and the code under test is still the libraries'.
  target_compile_options(${name} PRIVATE ${DAYMARK_WARNINGS} $<$<BOOL:${DAYMARK_SANITIZE}>:-O0>)
  target_link_libraries(${name} PRIVATE daymark_testmain ${ARG_LINKS} GTest::gtest GTest::gmock)
  set(environment "QT_QPA_PLATFORM=offscreen;DAYMARK_SHIPPED_DIR=${DAYMARK_SHIPPED_DIR};DAYMARK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  set(looks "*Screens*:*Looks*")
  if(ARG_LOOKS)
    add_test(NAME ${name}.looks COMMAND ${name})
    set_tests_properties(${name}.looks PROPERTIES
      ENVIRONMENT "${environment};GTEST_FILTER=${looks};LANG=C;LC_ALL=;LC_MESSAGES=;LC_TIME=;LANGUAGE="
      TIMEOUT 600)
    set(environment "${environment};GTEST_FILTER=-${looks}")
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}.${index} COMMAND ${name})
    set_tests_properties(${name}.${index} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}"
      TIMEOUT 600)
  endforeach()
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
