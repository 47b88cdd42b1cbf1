# Region directory Config/GlobalCity.xml, generated from the public data in
# data/regions (see data/regions/README.md). Included by CMakeLists.txt in the
# same scope, so it appends to shipped_outputs directly.

add_executable(daymark_regiongen ${CMAKE_CURRENT_LIST_DIR}/generators/RegionGen.cpp)
target_compile_options(daymark_regiongen PRIVATE ${DAYMARK_WARNINGS})
target_link_libraries(daymark_regiongen PRIVATE Qt6::Core)
set_target_properties(daymark_regiongen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/generators)

set(region_data_dir ${CMAKE_CURRENT_LIST_DIR}/data/regions)
set(region_inputs
  ${region_data_dir}/china_counties_postcodes.json
  ${region_data_dir}/taiwan_counties.json
  ${region_data_dir}/countries.csv)
set(region_output ${DAYMARK_SHIPPED_DIR}/Config/GlobalCity.xml)
add_custom_command(OUTPUT ${region_output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DAYMARK_SHIPPED_DIR}/Config
  COMMAND daymark_regiongen ${region_inputs} ${region_output}
  DEPENDS daymark_regiongen ${region_inputs}
  COMMENT "Generating Config/GlobalCity.xml"
  VERBATIM)
list(APPEND shipped_outputs ${region_output})
