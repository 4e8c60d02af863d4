#pragma once

#include <vector>

#include "engine/theory/theorylit.h"

namespace drvk {
class Term_;
class TermManager;
}  // namespace drvk

namespace drvk::itp {

class TheoryAtomClassifier;

// Interpolates a theory conflict given as the literals of A and of B by
// inlining equalities: the positive equalities of one side are closed under
// congruence, every term that A and B do not share is replaced by a shared
// member of its class, and the side succeeds when all its literals become
// shared formulas. Sharedness is the classifier's AB_COMMON (non-strict).
// Theory interpolators try it before their own procedure.
class EqSubstInterpolator {
 public:
  // Neither is owned.
  EqSubstInterpolator(TermManager* mgr, TheoryAtomClassifier* classifier)
      : mgr_(mgr), classifier_(classifier) {}

  // The inlined formula of A, else the negation of that of B, else null.
  const Term_* get_interpolant(std::vector<TheoryLit>& a,
                               std::vector<TheoryLit>& b);
  // The shared formula implied by `lits`, false when their equalities
  // alone clash, or null when some literal stays unshared.
  const Term_* inline_equalities(std::vector<TheoryLit>& lits);
  // True exactly when `t` is not null; the literals are not consulted.
  bool check_good(const Term_* t, const std::vector<TheoryLit>& lits) const;
  // Whether the head of `t` is an uninterpreted constant or a term
  // if-then-else: the terms the substitution may replace.
  bool as_constant(const Term_* t) const;

 private:
  bool is_shared(const Term_* t) const;

  TermManager* mgr_;
  TheoryAtomClassifier* classifier_;
};

}  // namespace drvk::itp
