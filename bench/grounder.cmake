# Grounding time and peak memory on the shared instances and on generated
# peg-solitaire-like problems of 10^3 to 10^6 ground actions.
vesko_bench(bench_grounder SOURCES grounder_bench.cpp
            DEPS vesko_compilers vesko_parsers)
