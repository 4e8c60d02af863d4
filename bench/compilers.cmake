# Negation normal form against z3's nnf tactic, and the set compiler.
find_library(Z3_LIBRARY z3 REQUIRED)
vesko_bench(bench_compilers SOURCES compilers_bench.cpp
            DEPS vesko_compilers ${Z3_LIBRARY})
