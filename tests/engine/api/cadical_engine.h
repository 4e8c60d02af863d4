/* An external SAT engine table for the engine's C interface over the
   solver of libcadical: the clauses are kept, solved incrementally, and
   every model is reported through the call-backs until the theories accept
   it. */
#ifndef TESTS_ENGINE_API_CADICAL_ENGINE_H
#define TESTS_ENGINE_API_CADICAL_ENGINE_H

#include "engine/api/dravik"

#ifdef __cplusplus
extern "C" {
#endif

struct cadical_engine;

/* `dimacs` non-zero: solve answers 10 and 20 as DIMACS solvers do, which
   the interface must refuse. */
drvk_external_dpll_engine* cadical_engine_new(int dimacs);
void cadical_engine_delete(drvk_external_dpll_engine* table);
/* The number of solve calls made to the table so far. */
int cadical_engine_solves(drvk_external_dpll_engine* table);

#ifdef __cplusplus
}
#endif

#endif
