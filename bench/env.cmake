# Solver environments: create/assert/check/destroy cycles of small problems
# (compared with python3-z3 by bench/smt_peers.py).
if(TARGET drvk_env)
  vesko_bench(bench_env SOURCES env_bench.cpp DEPS drvk_env)
endif()
