#pragma once

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/unavailablesolver.h"

namespace drvk {

class DpllSolver;
class FpBvCombination;

// Second base of the bit-vector and floating-point solvers.
class FpBvCombListener {
 public:
  virtual ~FpBvCombListener() = default;
  virtual void set_fp_bv_combination(FpBvCombination* c) = 0;
};

// Floating point, not contained in this build: any term of a floating-point
// or rounding-mode type in a told atom raises its error.
class FPSolverInterface : public UnavailableSolver, public FpBvCombListener {
 public:
  FPSolverInterface(Configuration::Theory::Fp* config, TermManager* mgr,
                    DpllSolver* dpll)
      : UnavailableSolver(mgr, "fp", "the floating-point solver"),
        config_(config),
        dpll_(dpll) {}

  void set_fp_bv_combination(FpBvCombination* c) override { comb_ = c; }

 protected:
  bool is_theory_term(const Term_* t) const override {
    auto is_fp = [this](const Type* ty) {
      return mgr->is_fp_type(ty) || ty == mgr->get_fprounding_type();
    };
    if (is_fp(t->get_type())) return true;
    for (const Term_* c : *t)
      if (is_fp(c->get_type())) return true;
    return false;
  }

 private:
  Configuration::Theory::Fp* config_;
  DpllSolver* dpll_;
  FpBvCombination* comb_ = nullptr;
};

}  // namespace drvk
