#pragma once

#include <string>
#include <vector>

#include "engine/proofs/tclassifier.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"

namespace drvk::arr {

class LemmaProof;

// Interpolants of single array lemmas. A lemma is a valid clause, so its
// interpolant is false when every atom is on the A side or common, true
// when every atom is on the B side; a lemma that mixes A-local and B-local
// atoms is negated, split by side and handed to the equality-substitution
// interpolator.
class Interpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  explicit Interpolator(TermManager* mgr) : mgr(mgr) {}
  virtual ~Interpolator() = default;

  const Term_* get_interpolant(itp::TheoryAtomClassifier* c,
                               const LemmaProof* p);
  const Term_* get_trivial_interpolant(itp::TheoryAtomClassifier* c,
                                       const std::vector<TheoryLit>& lits);
  const Term_* get_trivial_interpolant(itp::TheoryAtomClassifier* c,
                                       const Term_* t1, const Term_* t2);

 protected:
  // The interpolant of the facts A and B (jointly inconsistent) found by
  // substituting equalities, or null.
  virtual const Term_* eq_subst_interpolant(itp::TheoryAtomClassifier* c,
                                            std::vector<TheoryLit>& a,
                                            std::vector<TheoryLit>& b);

 private:
  TermManager* mgr;
};

}  // namespace drvk::arr
