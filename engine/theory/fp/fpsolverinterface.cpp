/*
 * Creates the floating-point solver that the configured mode selects and passes it the calls of
 * the link with the bit-vector solver. The bit-blasting solvers are held through two pointers to
 * one object; the interval solver leaves the listener null, which turns the link calls into
 * no-ops.
 */
#include "engine/theory/fp/fpsolverinterface.h"

#include "engine/theory/fp/fpbveagersolver.h"
#include "engine/theory/fp/fpbvlazysolver.h"
#include "engine/theory/fp/fpicacdclsolver.h"

namespace drvk {

FPSolverInterface::FPSolverInterface(Configuration::Theory::Fp* config,
                                     TermManager* mgr, DpllSolver* dpll)
    : TheorySolver(mgr) {
  switch (config->mode) {
    case 1: {
      auto* s = new fp::FpBvEagerSolver(config, mgr, dpll);
      solver_ = s;
      listener_ = s;
      break;
    }
    case 0: {
      auto* s = new fp::FpBvLazySolver(config, mgr);
      solver_ = s;
      listener_ = s;
      break;
    }
    case 2:
      solver_ = new fp::FpAcdclSolver(config, mgr);
      break;
    default: {
      error err("invalid value for theory.fp.mode: ");
      err << config->mode;
      throw err;
    }
  }
}

// The listener points into the same object, so it must not be deleted as well.
FPSolverInterface::~FPSolverInterface() { delete solver_; }

void FPSolverInterface::set_fp_bv_combination(FpBvCombination* c) {
  if (listener_ != nullptr) listener_->set_fp_bv_combination(c);
}

void FPSolverInterface::fp_bv_comb_notify_tell(const Term_* t) {
  if (listener_ != nullptr) listener_->fp_bv_comb_notify_tell(t);
}

bool FPSolverInterface::fp_bv_comb_get_bits(const Term_* t,
                                            std::vector<bv::BvLit>& out) {
  // Without a listener the answer is false and `out` stays untouched.
  return listener_ != nullptr && listener_->fp_bv_comb_get_bits(t, out);
}

}  // namespace drvk
