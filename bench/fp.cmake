# Clauses and variables of each floating-point operation, bit-blasted in the
# three modes at binary32 and binary64.
vesko_bench(bench_fp SOURCES fp_bench.cpp DEPS drvk_theory_fp)
# Interval propagations per second through one operation, binary64 against
# a format without native values.
vesko_bench(bench_fpic SOURCES fpic_bench.cpp DEPS drvk_theory_fp)
