# Simplified term construction against z3's C API building and simplifying
# the same terms.
find_path(Z3_INCLUDE_DIR z3.h)
find_library(Z3_LIBRARY z3)
if(Z3_INCLUDE_DIR AND Z3_LIBRARY)
  vesko_bench(bench_simplifier SOURCES simplifier_bench.cpp
              DEPS drvk_preprocessing ${Z3_LIBRARY})
  target_include_directories(bench_simplifier SYSTEM PRIVATE ${Z3_INCLUDE_DIR})
endif()
