/*
 * Owns a solver with its configuration for the engine tests and turns clauses of signed DIMACS
 * numbers into engine literals. The constructor fixes the options, load or vars and add fill the
 * solver, and after a satisfiable solve the model comes back as booleans indexed by engine
 * variable. The variables of a clause must exist before add is called, which load sees to by
 * calling vars first.
 */
#pragma once

#include <memory>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "tests/engine/dpll/cnf.h"

namespace drvk::dpll::testing {

// A solver over a CNF whose DIMACS variable d is engine variable d - 1.
struct Loaded {
  // Declared before the solver so that it is destroyed after it, because the solver is built on a
  // pointer into this object.
  std::unique_ptr<Configuration> cfg;
  std::unique_ptr<DpllSolver> solver;

  explicit Loaded(int preprocessor_mode = 0, int restart_strategy = 0,
                  bool proofs = false, int elimination_grow_limit = 0)
      : cfg(std::make_unique<Configuration>()) {
    cfg->dpll.preprocessor.mode = preprocessor_mode;
    cfg->dpll.preprocessor.elimination_grow_limit = elimination_grow_limit;
    cfg->dpll.restart_strategy = restart_strategy;
    cfg->proof_generation = proofs;
    solver = std::make_unique<DpllSolver>(&cfg->dpll, nullptr);
  }

  // Tops up to n variables in total, so a call with a smaller or equal n creates none.
  void vars(int n) {
    while (static_cast<int>(solver->next_var()) < n) solver->new_var();
  }
  void add(const std::vector<int>& c) {
    std::vector<Lit> lits;
    for (int d : c) lits.push_back(to_lit(d));
    solver->add_clause_inplace(lits, false, false);
  }
  void load(const Cnf& cnf) {
    vars(cnf.num_vars);
    for (const auto& c : cnf.clauses) add(c);
  }
  // The model over the first n variables; every one must be assigned.
  std::vector<bool> model(int n, bool* all_assigned) const {
    std::vector<bool> m(n);
    *all_assigned = true;
    for (int v = 0; v < n; ++v) {
      lbool b = solver->get_model_value(v);
      // An unassigned variable is reported through the flag and reads as false in the returned
      // vector.
      if (b != l_True && b != l_False) *all_assigned = false;
      m[v] = b == l_True;
    }
    return m;
  }
};

}  // namespace drvk::dpll::testing
