vesko_bench(bench_smtlib SOURCES smtlib_bench.cpp DEPS drvk_smtlib)
