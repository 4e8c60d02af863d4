// Equality substitution for the lazy bit-vector solver's conflicts: cheap,
// and closes the conflicts that inlining equalities decides.

#include "engine/theory/bv/bveqsubstinterpolator.h"

#include "engine/proofs/classifier.h"
#include "engine/proofs/eqsubstinterpolator.h"
#include "engine/proofs/interpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/bvinterpolator.h"
#include "engine/theory/bv/bvlazyinterface.h"

namespace drvk::bv::lazy {

using TAC = itp::TheoryAtomClassifier;

void EqSubstInterpolator::partition(const BvProof* p,
                                    std::vector<TheoryLit>& a_lits,
                                    std::vector<TheoryLit>& b_lits) {
  // Reads the classifier from the member, so `classifier_` has to be set before this runs; it is
  // null until the first `get_interpolant`.
  partition_conflict(mgr_, classifier_, p, a_lits, b_lits, logger_);
}

const Term_* EqSubstInterpolator::get_interpolant(TAC* c, BvProof* p) {
  // Stored ahead of `partition`, which takes no classifier argument and would otherwise sort the
  // literals by the one from an earlier call.
  classifier_ = c;
  std::vector<TheoryLit> a_lits, b_lits;
  partition(p, a_lits, b_lits);
  itp::EqSubstInterpolator itp(mgr_, c);
  // A null result is passed on unchanged, which lets the caller go on to its next method.
  return itp.get_interpolant(a_lits, b_lits);
}

}  // namespace drvk::bv::lazy
