# Expression making and number interning in the planner model.
vesko_bench(bench_model SOURCES model_bench.cpp DEPS vesko_model)
