#pragma once

#include <vector>

#include "engine/dpll/lit.h"

namespace drvk {
class Term_;
}

namespace drvk::opt {

// One objective's search, driven step by step by the optimising SAT solver.
class OptSearch {
 public:
  enum search_step { LINEAR = 0, BINARY = 1 };

  virtual ~OptSearch() = default;
  virtual bool theory_solver_enabled() const = 0;
  virtual bool search_should_start() const = 0;
  virtual void search_start() = 0;
  virtual bool search_should_continue() const = 0;
  virtual bool search_was_sat() const = 0;
  virtual search_step search_propose_next_step() = 0;
  virtual void search_step_start(search_step step) = 0;
  // Literals of the current step's constraints; lit_Undef when trivial.
  virtual dpll::Lit search_get_linear_step_lit(bool second) = 0;
  virtual dpll::Lit search_get_binary_step_lit(bool second) = 0;
  virtual void search_step_unsat() = 0;
  virtual void search_step_unsat_pivot() = 0;

  // The objective term (null when the search has none); the output type of
  // its head is the objective's sort.
  virtual const Term_* get_objective() const { return nullptr; }
  // A satisfiable step with the theory's optimum stored (`stored`); true
  // when the search goes on.
  virtual bool search_step_sat(bool stored) {
    (void)stored;
    return false;
  }
  // Hands the current model's values to the searches of [first, last).
  virtual void distribute_modelstore_values(
      std::vector<OptSearch*>::iterator first,
      std::vector<OptSearch*>::iterator last, bool a, bool b) {
    (void)first;
    (void)last;
    (void)a;
    (void)b;
  }
};

}  // namespace drvk::opt
