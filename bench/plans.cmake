vesko_bench(bench_plans SOURCES plans_bench.cpp DEPS vesko_plans)
