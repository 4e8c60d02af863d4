#pragma once

#include "engine/opt/optsearch.h"

namespace drvk {
class Term_;
namespace la {
class DNumber;
}
}  // namespace drvk

namespace drvk::opt {

// What one search optimises: the goal, the objective term and the cost
// term, whose model value is the objective's value (the objective term
// itself when it is a constant, else a fresh constant defined equal to it).
class Objective {
 public:
  enum Goal { MINIMIZE = 0, MAXIMIZE = 1 };

  Objective(Goal goal, const Term_* term, const Term_* cost_term)
      : goal(goal), term(term), cost_term(cost_term) {}
  virtual ~Objective() = default;

  int goal;
  const Term_* term;
  const Term_* cost_term;
};

// The search of an arithmetic objective, as the arithmetic solvers see it.
// They keep a pointer to it and never own it.
class LaOptSearch : public OptSearch {
 public:
  // Where a candidate optimum comes from: the simplex's own optimum is
  // taken as it is, an infinite one included; a value read from the
  // integer model or from the non-linear solver is tested by the search.
  enum ValueSource { FROM_SIMPLEX = 1, FROM_INT_MODEL = 2, FROM_NONLINEAR = 3 };

  // The objective; never null for a search attached to the solvers.
  virtual const Objective* get_la_objective() const = 0;
  const Term_* get_objective() const override {
    return get_la_objective()->term;
  }
  // Records `value` as the candidate optimum; values may carry a delta
  // part or be infinite.
  virtual void candidate_optimum_store(la::DNumber& value,
                                       ValueSource source) = 0;
};

}  // namespace drvk::opt
