#pragma once

#include <memory>

#include "engine/theory/laz/lazsolver.h"

namespace drvk {
class LaSolverInterface;
namespace opt {
class LaOptSearch;
}

namespace laz {

// The integer layer with in-search optimisation of an objective: a
// non-integer objective variable is never required to be integral nor
// branched on.
class OptSolver : public Solver {
 public:
  using Solver::Solver;

  bool optimization_set(opt::OptSearch* search, int var) override;
  bool optimization_unset() override;
  bool optimization_store_optimum() override;
  bool should_skip_variable(int var) const override;
  la::Solver* create_bb_solver() override;
  bool should_use_laz_equality_elimination() const override;

 private:
  opt::LaOptSearch* search_ = nullptr;
  int objective_var_ = -1;
};

// The factory the linear arithmetic solver creates its integer layer with:
// an OptSolver over the adapter's simplex and mappers, told which
// variables stand for interface terms.
std::shared_ptr<Solver> make_laz_solver(LaSolverInterface* la);

}  // namespace laz
}  // namespace drvk
