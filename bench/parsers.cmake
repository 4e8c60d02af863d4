vesko_bench(bench_parsers SOURCES parsers_bench.cpp DEPS vesko_parsers)
