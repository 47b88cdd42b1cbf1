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
function(daymark_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${DAYMARK_WARNINGS})
  target_link_libraries(${name} PRIVATE daymark_testmain ${ARG_LINKS} GTest::gtest GTest::gmock)
  set(environment "QT_QPA_PLATFORM=offscreen;DAYMARK_SHIPPED_DIR=${DAYMARK_SHIPPED_DIR};DAYMARK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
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
