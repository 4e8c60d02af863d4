vesko_bench(bench_learning SOURCES learning_bench.cpp
            DEPS vesko_learning vesko_parsers)
