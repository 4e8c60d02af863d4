#pragma once

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/unavailablesolver.h"

namespace drvk::opt {

// Non-linear arithmetic over the linear arithmetic solver, not contained in
// this build: a transcendental operator in a told atom raises its error.
// The linear solver sees a product of two variables as a variable of its
// own; a complete check or a model in which such a variable differs from
// the product of its factors' values raises the error too, as no lemma
// can refine it here.
class NaSolverInterface : public UnavailableSolver {
 public:
  NaSolverInterface(Configuration::Theory::Na* config, TermManager* mgr,
                    LaSolverInterface* la)
      : UnavailableSolver(mgr, "na", "the non-linear arithmetic solver"),
        config_(config),
        la_(la) {}

  bool check(bool approx) override {
    if (!approx && la_->has_nonlinear_constraints() && !la_->has_lemmas() &&
        !la_->check_nonlinear_model()) {
      unavailable();
    }
    return true;
  }
  void build_model() override {
    if (la_->has_nonlinear_constraints() && !la_->nonlinear_model_agrees()) {
      unavailable();
    }
  }

 protected:
  bool is_theory_term(const Term_* t) const override {
    switch (mgr->get_tag(t->get_symbol())) {
      case SymbolTag::PI:
      case SymbolTag::EXP:
      case SymbolTag::SIN:
      case SymbolTag::LOG:
      case SymbolTag::POW:
      case SymbolTag::ASIN:
        return true;
      default:
        return false;
    }
  }

 private:
  Configuration::Theory::Na* config_;
  LaSolverInterface* la_;
};

}  // namespace drvk::opt
