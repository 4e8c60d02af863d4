#pragma once

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/unavailablesolver.h"

namespace drvk {

// Linear arithmetic, not contained in this build: any term of type Int or
// Real, or an arithmetic operator, in a told atom raises its error.
class LaSolverInterface : public UnavailableSolver {
 public:
  LaSolverInterface(Configuration::Theory::La* config, TermManager* mgr)
      : UnavailableSolver(mgr, "la", "the linear arithmetic solver"),
        config_(config) {}

  // Whether non-linear constraints were given to the solver.
  virtual bool has_nonlinear_constraints() { return false; }

 protected:
  bool is_theory_term(const Term_* t) const override {
    const Type* ty = t->get_type();
    if (ty == mgr->get_int_type() || ty == mgr->get_real_type()) return true;
    switch (mgr->get_tag(t->get_symbol())) {
      case SymbolTag::PLUS:
      case SymbolTag::TIMES:
      case SymbolTag::DIVIDE:
      case SymbolTag::FLOOR:
      case SymbolTag::LEQ:
      case SymbolTag::INT_MOD_CONGR:
        return true;
      default:
        return false;
    }
  }

 private:
  Configuration::Theory::La* config_;
};

}  // namespace drvk
