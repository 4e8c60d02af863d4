#pragma once

#include <vector>

#include "engine/theory/theorylit.h"
#include "engine/utils/logger.h"

namespace drvk {
class Term_;
class TermManager;
namespace itp {
class TheoryAtomClassifier;
}

namespace bv::lazy {

class BvProof;

// Hands the conflict's two sides to the engine's equality-substitution
// interpolator; null when inlining equalities closes neither side.
class EqSubstInterpolator {
 public:
  explicit EqSubstInterpolator(TermManager* mgr) : mgr_(mgr) {}
  void set_logger(Logger* l) { logger_ = l; }
  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, BvProof* p);
  void partition(const BvProof* p, std::vector<TheoryLit>& a_lits,
                 std::vector<TheoryLit>& b_lits);

 private:
  TermManager* mgr_;
  Logger* logger_ = nullptr;
  itp::TheoryAtomClassifier* classifier_ = nullptr;
};

}  // namespace bv::lazy
}  // namespace drvk
