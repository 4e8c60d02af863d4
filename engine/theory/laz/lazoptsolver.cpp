#include "engine/theory/laz/lazoptsolver.h"

#include "engine/opt/laoptsearch.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/la/optsolver.h"
#include "engine/utils/exception.h"

namespace drvk::laz {

bool OptSolver::optimization_set(opt::OptSearch* search, int var) {
  search_ =
      search == nullptr ? nullptr : dynamic_cast<opt::LaOptSearch*>(search);
  if (search_ == nullptr) return false;
  if (var > 0) objective_var_ = var;
  return true;
}

bool OptSolver::optimization_unset() {
  search_ = nullptr;
  objective_var_ = -1;
  return true;
}

bool OptSolver::optimization_store_optimum() {
  throw Exception("unsupported", true);
}

// An integer objective variable is not free: preprocessing may have
// substituted other integer variables by terms over it, whose values are
// integral only when it is.
bool OptSolver::should_skip_variable(int var) const {
  return objective_var_ > 0 && var == objective_var_ && !has_int_term(var);
}

// With an objective the internal search optimises it too, so that its
// integral model is as good as the relaxation lets it be; the objective
// variable itself is left free by should_skip_variable.
la::Solver* OptSolver::create_bb_solver() {
  if (objective_var_ <= 0 || search_ == nullptr) {
    return Solver::create_bb_solver();
  }
  auto* s = new la::OptSolver(config_, false, 0);
  s->optimization_set(search_, objective_var_);
  return s;
}

bool OptSolver::should_use_laz_equality_elimination() const {
  return Solver::should_use_laz_equality_elimination();
}

namespace {

// Tells the interface terms of the adapter by variable.
class AdapterInterfaceTerms : public InterfaceTermChecker {
 public:
  explicit AdapterInterfaceTerms(LaSolverInterface* la) : la_(la) {}
  bool operator()(int var) const override {
    const Term_* t = la_->get_mapper()->term(var);
    return t != nullptr && la_->is_interface_term(t);
  }

 private:
  LaSolverInterface* la_;
};

// The layer as the adapter builds it, owning its interface-term checker.
class AdapterOptSolver : public OptSolver {
 public:
  explicit AdapterOptSolver(LaSolverInterface* la)
      : OptSolver(la->get_config(), la->get_term_manager(), la->get_logger(),
                  la->get_la_solver(), la->get_mapper(), la->get_cmapper()),
        checker_(la) {
    set_interface_term_checker(&checker_);
  }

 private:
  AdapterInterfaceTerms checker_;
};

}  // namespace

std::shared_ptr<Solver> make_laz_solver(LaSolverInterface* la) {
  return std::make_shared<AdapterOptSolver>(la);
}

}  // namespace drvk::laz
