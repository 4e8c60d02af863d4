/*
 * Turns a list of conflicting literals into an interpolant in one of two ways. With equality
 * inlining on, the literals are split into an A and a B side and handed to equality substitution.
 * If that is off or gives null, a temporary interval solver refutes the same literals again and
 * its proof is interpolated. A caller gets a term or an exception, not null.
 */
#include "engine/theory/fp/fpbvlazyinterpolator.h"

#include <vector>

#include "engine/config/configuration.h"
#include "engine/proofs/eqsubstinterpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/term.h"
#include "engine/theory/fp/fpbvlazysolver.h"
#include "engine/theory/fp/fpicacdclsolver.h"

namespace drvk::fp {

using TAC = itp::TheoryAtomClassifier;

FpLazyBvInterpolator::FpLazyBvInterpolator(
    TermManager* mgr, bool inline_eqs, itp::Interpolator::Algorithm algorithm)
    : mgr_(mgr), inline_eqs_(inline_eqs), algorithm_(algorithm) {}

const Term_* FpLazyBvInterpolator::get_interpolant(TAC* c, FpBvProof* p) {
  // Both helpers read classifier_, which is null until it is stored here.
  classifier_ = c;
  if (inline_eqs_) {
    if (const Term_* t = get_eq_interpolant(p)) return t;
  }
  return get_interval_interpolant(p);
}

const Term_* FpLazyBvInterpolator::get_eq_interpolant(FpBvProof* p) {
  itp::EqSubstInterpolator eq(mgr_, classifier_);
  std::vector<TheoryLit> a, b;
  for (TheoryLit l : p->lits) {
    const int s = classifier_->classify_atom(l.atom());
    // Literals common to both sides count as B, so each literal lands in exactly one list.
    if (s == TAC::A_LOCAL)
      a.push_back(l);
    else if (s == TAC::B_LOCAL || s == TAC::AB_COMMON)
      b.push_back(l);
    else
      throw error("bad status hyp");
  }
  return eq.get_interpolant(a, b);
}

const Term_* FpLazyBvInterpolator::get_interval_interpolant(FpBvProof* p) {
  Configuration config;
  config.proof_generation = true;
  config.interpolation = true;
  config.theory.fp.mode = 2;
  config.theory.fp.acdcl_single_propagation_limit = 100;
  config.theory.fp.interpolation_mode = 2 * static_cast<int>(algorithm_);
  FpAcdclSolver solver(&config.theory.fp, mgr_);
  for (TheoryLit l : p->lits) {
    solver.tell_atom(l.atom());
    solver.assume(l);
  }
  if (solver.check(false))
    throw error("Impossible to get an unsat proof with ACDCL");
  proof::Proof* proof = solver.get_conflict_proof();
  const Term_* itp = nullptr;
  if (proof != nullptr) {
    itp = solver.get_theory_interpolant(classifier_, proof);
    // Released before the null test, so the throw below does not leave the proof held.
    proof->release();
  }
  if (itp == nullptr) throw error("Impossible to get an interpolant with ACDCL");
  return itp;
}

}  // namespace drvk::fp
