# Compiler cache, warnings and sanitizers.

find_program(VESKO_CCACHE ccache)
if(VESKO_CCACHE)
  # Relative paths let a checkout in another folder hit the same cache; the
  # sloppiness lets units that use a precompiled header hit it too.
  if(DEFINED ENV{CCACHE_DIR})
    set(cache_dir $ENV{CCACHE_DIR})
  else()
    set(cache_dir $ENV{HOME}/.cache/vesko-ccache)
  endif()
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_DIR=${cache_dir}
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${VESKO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

add_compile_options(-Wall -Wextra)
# Nothing interposes our own functions, and in position-independent code the
# compiler would otherwise call, not inline, every function with external
# linkage.
add_compile_options(-fno-semantic-interposition)

if(VESKO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VESKO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VESKO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Coverage for the fuzzer and both sanitizers in every library; the fuzz
  # targets add the fuzzer's main (tests/fuzz).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                      -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()
