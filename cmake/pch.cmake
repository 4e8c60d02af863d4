# Precompiled headers: the standard and number headers that nearly every
# unit includes (and GoogleTest in the test binaries) are parsed once per
# build instead of once per unit. Only system headers go in, so the
# precompiled files change with the compiler flags alone. Three host targets
# hold them, one per code model: position-independent code for libraries,
# and for executables without and with GoogleTest.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.

set(VESKO_PCH_HEADERS
    <algorithm> <array> <cmath> <cstdint> <cstring> <deque> <functional>
    <iostream> <iterator> <limits> <map> <memory> <optional> <set>
    <sstream> <string> <string_view> <tuple> <unordered_map>
    <unordered_set> <utility> <variant> <vector> <gmpxx.h>)

function(_vesko_pch_host name)
  cmake_parse_arguments(ARG "EXECUTABLE" "" "HEADERS;DEPS" ${ARGN})
  set(src ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "")
  add_library(${name} OBJECT ${src})
  if(ARG_EXECUTABLE)
    # Executables compile as position-independent executables, and a
    # precompiled header serves one code model only.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  # A precompiled header serves units compiled with the definitions it was
  # made with: the host takes those of the packages its users link.
  target_link_libraries(${name} PRIVATE GMP::gmpxx ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# The C++ targets under `dir`, recursively.
function(_vesko_cxx_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _vesko_cxx_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the project the precompiled headers of its kind.
# The extension module is left out: the wrapper must include Python's
# headers before the standard ones. So are the sources compiled with flags
# of their own.
function(vesko_precompile_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  _vesko_pch_host(vesko_pch_lib HEADERS ${VESKO_PCH_HEADERS})
  _vesko_pch_host(vesko_pch_exe EXECUTABLE HEADERS ${VESKO_PCH_HEADERS})
  _vesko_pch_host(vesko_pch_test EXECUTABLE
                  HEADERS ${VESKO_PCH_HEADERS} <gtest/gtest.h> DEPS GTest::gtest)
  _vesko_cxx_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(sources ${t} SOURCES)
    if(t MATCHES "^vesko_pch_" OR t STREQUAL "_pyvesko" OR NOT sources)
      continue()
    endif()
    # A precompiled header serves one language: targets with C sources
    # are left as they are.
    get_target_property(dir ${t} SOURCE_DIR)
    set(cxx OFF)
    set(c OFF)
    foreach(s ${sources})
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir})
      if(s MATCHES "\\.c$")
        set(c ON)
      elseif(s MATCHES "\\.(cpp|cc|cxx)$")
        set(cxx ON)
        get_source_file_property(opts ${s} TARGET_DIRECTORY ${t} COMPILE_OPTIONS)
        if(opts)
          set_source_files_properties(${s} TARGET_DIRECTORY ${t}
                                      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endforeach()
    if(c OR NOT cxx)
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if("GTest::gtest" IN_LIST libs)
        set(host vesko_pch_test)
      else()
        set(host vesko_pch_exe)
      endif()
    elseif(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      set(host vesko_pch_lib)
    else()
      continue()
    endif()
    target_precompile_headers(${t} REUSE_FROM ${host})
  endforeach()
endfunction()
