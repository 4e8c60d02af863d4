# The three bit-blast modes against z3's bit-blasting tactic on the same
# terms: time, clauses per second, variables and clauses, ratios.
vesko_bench(bench_bitblast SOURCES bitblast_bench.cpp DEPS drvk_theory_bv)
