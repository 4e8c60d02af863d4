# The SAT engine through its DIMACS front end against Debian's minisat on
# the same files: time ratios, propagations per second and peak memory.
if(TARGET dpll_dimacs)
  vesko_bench(bench_dpll SOURCES dpll_bench.cpp
              ${PROJECT_SOURCE_DIR}/tests/engine/dpll/cnf.cpp DEPS)
  target_compile_definitions(bench_dpll PRIVATE
      DPLL_DIMACS_TOOL="$<TARGET_FILE:dpll_dimacs>")
  add_dependencies(bench_dpll dpll_dimacs)
endif()
