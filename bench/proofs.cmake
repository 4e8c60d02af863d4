# Purity walks and mixed-term tests of the atom classifier on doubling
# ladders (time linear in the depth). bench/proofs.py measures cores,
# proofs and interpolants against z3 and cvc5.
if(TARGET drvk_proofs)
  vesko_bench(bench_proofs SOURCES proofs_bench.cpp DEPS drvk_proofs drvk_dpll)
endif()
