# The engine's hash table against std::unordered_map, and term creation
# against z3's C API building the same DAG.
vesko_bench(bench_terms_hashtable SOURCES terms_hashtable.cpp DEPS drvk_terms)

find_path(Z3_INCLUDE_DIR z3.h)
find_library(Z3_LIBRARY z3)
if(Z3_INCLUDE_DIR AND Z3_LIBRARY)
  vesko_bench(bench_terms_make_term SOURCES terms_make_term.cpp
              DEPS drvk_terms ${Z3_LIBRARY})
  target_include_directories(bench_terms_make_term SYSTEM PRIVATE
                             ${Z3_INCLUDE_DIR})
endif()
