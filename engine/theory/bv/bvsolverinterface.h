#pragma once

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/theory/unavailablesolver.h"

namespace drvk {

class DpllSolver;

// Bit-vectors, not contained in this build: any term of a bit-vector type
// in a told atom raises its error.
class BVSolverInterface : public UnavailableSolver, public FpBvCombListener {
 public:
  BVSolverInterface(Configuration::Theory::Bv* config, TermManager* mgr,
                    DpllSolver* dpll)
      : UnavailableSolver(mgr, "bv", "the bit-vector solver"),
        config_(config),
        dpll_(dpll) {}

  void set_fp_bv_combination(FpBvCombination* c) override { comb_ = c; }

 protected:
  bool is_theory_term(const Term_* t) const override {
    if (mgr->is_bv_type(t->get_type())) return true;
    for (const Term_* c : *t)
      if (mgr->is_bv_type(c->get_type())) return true;
    return false;
  }

 private:
  Configuration::Theory::Bv* config_;
  DpllSolver* dpll_;
  FpBvCombination* comb_ = nullptr;
};

}  // namespace drvk
