# One static library per area, one GoogleTest binary per area.

# vesko_library(<target> SOURCES <files...> [DEPS <targets...>])
# Declares the area's library and links it into the extension module.
function(vesko_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}
                                            ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VESKO_MODULE_LIBS ${name})
endfunction()

# vesko_test(<target> SOURCES <files...> [DEPS <targets...>]
#            [SUITES <gtest filters...>])
# One test binary for an area, run by CTest from the tests' data folder.
# With SUITES, CTest runs the binary once per filter, as <target>.<i>, so
# that long suites run side by side.
function(vesko_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SUITES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}
                                             ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  # The engine and planner are built optimised; the tests' own code is
  # compiled at a lower level, four files to a unit, which halves the build.
  # Helpers in anonymous namespaces must therefore differ between the
  # files of one test binary.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${name} PRIVATE -O1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
  endif()
  target_compile_definitions(${name} PRIVATE
      VESKO_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
      VESKO_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")
  if(NOT ARG_SUITES)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800)
    return()
  endif()
  set(i 0)
  foreach(filter ${ARG_SUITES})
    math(EXPR i "${i} + 1")
    add_test(NAME ${name}.${i} COMMAND ${name} --gtest_filter=${filter})
    set_tests_properties(${name}.${i} PROPERTIES TIMEOUT 1800)
  endforeach()
endfunction()

function(_vesko_area_lists out)
  set(lists)
  foreach(top ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${top}/*CMakeLists.txt)
    list(APPEND lists ${found})
  endforeach()
  list(FILTER lists INCLUDE REGEX "/CMakeLists\\.txt$")
  list(SORT lists)
  set(${out} ${lists} PARENT_SCOPE)
endfunction()

macro(vesko_add_areas)
  _vesko_area_lists(area_lists ${ARGN})
  foreach(list_file ${area_lists})
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endmacro()

macro(vesko_add_test_areas)
  _vesko_area_lists(test_lists tests)
  foreach(list_file ${test_lists})
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endmacro()
