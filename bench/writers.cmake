vesko_bench(bench_writers SOURCES writers_bench.cpp
            DEPS vesko_writers vesko_parsers)
