#pragma once

#include <utility>

#include "engine/config/configuration.h"
#include "engine/theory/la/solver.h"

namespace drvk::opt {
class LaOptSearch;
}

namespace drvk::la {

// The simplex that, while an arithmetic objective search is attached with
// the variable of its cost term, moves the assignment of every successful
// complete check to an optimum of the objective under the bounds in force
// (asserted disequalities included) and keeps that optimum for the search.
// Detached, it behaves exactly as the plain simplex.
class OptSolver : public Solver {
 public:
  OptSolver(Configuration::Theory::La* config, bool proofs, int verbosity);

  bool optimization_set(opt::OptSearch* s, int v) override;
  bool optimization_unset() override;
  bool optimization_store_optimum() override;

  // Optimises the objective variable in the current assignment and answers
  // the optimum: a value that may carry a delta part, or the infinity in
  // the goal's direction when the objective improves without limit. The
  // assignment is left at the optimum. Raises Exception when the bounds in
  // force have no solution.
  virtual DNumber objective_optimize();

  const DNumber& get_optimum() const { return optimum_; }
  int get_objective_var() const { return objective_var_; }

 protected:
  void additional_optimization_steps(bool& result) override;
  bool should_add_to_conflict(int var, bool upper, bool positive) override;
  // With an objective attached, keeps the values a successful disequality
  // check moved, to be committed with the check.
  bool should_restore_beta(bool result, std::vector<DNumber>* snapshot,
                           std::vector<int>& saved_changed) override;

  // One primal simplex step: 1 a step was made, 0 the objective is
  // unbounded, -1 it is optimal.
  int do_optimization_step();
  // The ratio test for entering variable j, which may move by `room` in
  // the improving direction: the leaving variable (j itself when no basic
  // variable limits the move) and the length of the step.
  std::pair<int, DNumber> do_find_improvement(int j, const DNumber& room,
                                              bool decrease);
  // Brings back the eliminated equation of x, or else the first one that
  // mentions x, when no row holds x.
  void variable_restore(int x);
  // objective_optimize() without the commit of the moved values.
  DNumber optimize_in_place();
  // Makes x basic through the first row that mentions it.
  void variable_set_basic(int x);

 private:
  bool is_minimizing() const { return goal_ == 0; }
  // Moves the non-basic x by change, with the basic variables of its
  // column.
  void update_obj(int x, const DNumber& change);
  // The next value from `v` towards the inside of o's bounds that no
  // asserted disequality on o excludes.
  DNumber avoid_diseqs(int o, DNumber v) const;

  opt::LaOptSearch* search_ = nullptr;
  int objective_var_ = -1;
  // The search and variable of the last attachment, until the next.
  const opt::LaOptSearch* detached_search_ = nullptr;
  int detached_var_ = -1;
  DNumber optimum_ = DNumber::plus_inf();
  int goal_ = 0;
  Configuration::Theory::La* config_;
};

}  // namespace drvk::la
