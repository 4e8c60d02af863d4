/*
 * Chooses the theory solver for an objective by its sort, starts and stops optimisation there, and
 * hands optima to the searches after a satisfiable check. LA brings in NA when it has nonlinear
 * constraints. optimization_set must succeed before optimization_is_sat uses the current search.
 */
#include "engine/theory/opttheorymanager.h"

#include "engine/dpll/terminationtest.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/theorysolver.h"

namespace drvk::opt {

bool OptTheoryManager::la_nonlinear() const {
  return static_cast<LaSolverInterface*>(solvers[LA])
      ->has_nonlinear_constraints();
}

bool OptTheoryManager::optimization_set(OptSearch* s) {
  opt_search = s;
  optimizing = true;
  const Term_* obj =
      s->get_objective() != nullptr ? s->get_objective()->term : nullptr;
  const Type* t = obj != nullptr ? obj->get_type() : nullptr;
  if (t != nullptr && (t == mgr->get_real_type() || t == mgr->get_int_type())) {
    opt_solver = LA;
  } else if (t != nullptr && mgr->is_bv_type(t)) {
    opt_solver = BV;
  } else if (t != nullptr && mgr->is_fp_type(t)) {
    opt_solver = FP;
  } else {
    // No solver has been told yet, so resetting the fields is enough.
    opt_search = nullptr;
    optimizing = false;
    return false;
  }
  if (solvers[opt_solver]->optimization_set(s)) {
    if (opt_solver != LA || !la_nonlinear()) return true;
    if (solvers[NA]->optimization_set(s)) return true;
  }
  // Also reached when LA accepted but NA refused, so the accepted start is undone.
  optimization_unset();
  return false;
}

void OptTheoryManager::optimization_unset() {
  if (optimizing) {
    if (solvers[opt_solver]->optimization_unset() && opt_solver == LA &&
        la_nonlinear())
      solvers[NA]->optimization_unset();
  }
  opt_search = nullptr;
  optimizing = false;
}

// Without an active objective, the first search distributes the values for the whole range.
void OptTheoryManager::optimization_is_sat(
    std::vector<OptSearch*>::iterator first,
    std::vector<OptSearch*>::iterator last) {
  if (!optimizing) {
    if (first != last)
      (*first)->distribute_modelstore_values(first, last, true, false);
  } else if (!opt_search->search_should_continue()) {
    opt_search->distribute_modelstore_values(first, last, true, true);
  } else if (opt_solver != LA) {
    opt_search->distribute_modelstore_values(first, last, true, false);
  } else {
    bool stored = solvers[LA]->optimization_store_optimum();
    if (la_nonlinear()) {
      // Kept in its own variable so that NA stores its optimum even when LA already has.
      const bool na = solvers[NA]->optimization_store_optimum();
      stored = stored || na;
    }
    if (stored) {
      // The step's result is passed on negated as the third argument.
      const bool r = opt_search->search_step_sat(true);
      opt_search->distribute_modelstore_values(first, last, !r, true);
    } else {
      opt_search->distribute_modelstore_values(first, last, true, false);
    }
  }
  // Runs on every path, optimising or not.
  if (termination_test != nullptr) (*termination_test)();
}

}  // namespace drvk::opt
