# QF_UF through the harness (SAT engine and theory manager) against z3 and
# cvc5 on the same files: totals, medians, solved counts and ratios.
if(TARGET qfuf_tool)
  vesko_bench(bench_theory SOURCES theory_bench.cpp DEPS drvk_qfuf)
  target_compile_definitions(bench_theory PRIVATE
      QFUF_TOOL="$<TARGET_FILE:qfuf_tool>")
  add_dependencies(bench_theory qfuf_tool)
endif()
# The simplex's model building and bound stack as the counts grow.
vesko_bench(bench_la_scaling SOURCES la_scaling.cpp DEPS drvk_la)
