/*
 * Picks one of two bit-vector solvers at construction and routes the floating-point link calls to
 * it. The flag read from the configuration settles the concrete type behind the base pointer, and
 * the three forwarding methods cast by that same flag.
 */
#include "engine/theory/bv/bvsolverinterface.h"

#include "engine/theory/bv/bveagerinterface.h"
#include "engine/theory/bv/bvlazyinterface.h"

namespace drvk {

BVSolverInterface::BVSolverInterface(Configuration::Theory::Bv* config,
                                     TermManager* mgr, DpllSolver* dpll)
    : TheorySolver(mgr), eager_(config->eager) {
  // Only the eager solver receives the main SAT engine; `dpll` goes unused on the lazy path.
  if (eager_)
    solver_ = new bv::eager::EagerBVSolverInterface(config, mgr, dpll);
  else
    solver_ = new bv::lazy::LazyBVSolverInterface(config, mgr);
}

BVSolverInterface::~BVSolverInterface() { delete solver_; }

void BVSolverInterface::set_fp_bv_combination(FpBvCombination* c) {
  // The cast is valid because `eager_` is set once, before `solver_` is created, and is not
  // changed afterwards.
  if (eager_)
    static_cast<bv::eager::EagerBVSolverInterface*>(solver_)
        ->set_fp_bv_combination(c);
  else
    static_cast<bv::lazy::LazyBVSolverInterface*>(solver_)
        ->set_fp_bv_combination(c);
}

void BVSolverInterface::fp_bv_comb_notify_tell(const Term_* t) {
  if (eager_)
    static_cast<bv::eager::EagerBVSolverInterface*>(solver_)
        ->fp_bv_comb_notify_tell(t);
  else
    static_cast<bv::lazy::LazyBVSolverInterface*>(solver_)
        ->fp_bv_comb_notify_tell(t);
}

bool BVSolverInterface::fp_bv_comb_get_bits(const Term_* t,
                                            std::vector<bv::BvLit>& out) {
  if (eager_)
    return static_cast<bv::eager::EagerBVSolverInterface*>(solver_)
        ->fp_bv_comb_get_bits(t, out);
  return static_cast<bv::lazy::LazyBVSolverInterface*>(solver_)
      ->fp_bv_comb_get_bits(t, out);
}

}  // namespace drvk
