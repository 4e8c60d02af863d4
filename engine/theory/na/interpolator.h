#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/proofs/interpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/theory/na/axioms.h"
#include "engine/utils/exception.h"

namespace drvk {

// Writes a clause as "[ lit lit ... ]", a negative literal as (not atom).
struct outtlitlist {
  const TermManager* mgr;
  const std::vector<TheoryLit>* lits;
};
std::ostream& operator<<(std::ostream& os, const outtlitlist& l);

namespace na {

// Interpolants of non-linear lemmas, which carry no inner structure. The
// literals are coloured as the proof's interpolation algorithm colours their
// atoms: a lemma with no literal coloured B gets false, one with none
// coloured A gets true. A lemma that has both, as when it brings in an atom
// over shared symbols, gets the disjunction of its B literals when their
// atoms are all over shared symbols (the A literals' negations imply it by
// the lemma), else the negated disjunction of its A literals when theirs are;
// otherwise it has none.
class Interpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  explicit Interpolator(
      TermManager* mgr,
      itp::Interpolator::Algorithm algorithm = itp::Interpolator::MCMILLAN)
      : mgr_(mgr), algorithm_(algorithm) {}

  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, NaProof* p);
  const Term_* get_trivial_interpolant(itp::TheoryAtomClassifier* c,
                                       const std::vector<TheoryLit>& lits);

 private:
  [[noreturn]] void uncolorable(const std::vector<TheoryLit>& lits) const;
  const Term_* make_disjunction(const std::vector<TheoryLit>& lits) const;

  TermManager* mgr_;
  itp::Interpolator::Algorithm algorithm_;
};

}  // namespace na
}  // namespace drvk
