vesko_bench(bench_search SOURCES search_bench.cpp DEPS vesko_search vesko_parsers)
