#pragma once

#include <ostream>
#include <string>
#include <vector>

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

// Interpolants of non-linear lemmas, which carry no inner structure: false
// for a lemma over A and shared atoms, true for one over B atoms; a lemma
// that mixes the sides has none.
class Interpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  explicit Interpolator(TermManager* mgr) : mgr_(mgr) {}

  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, NaProof* p);
  const Term_* get_trivial_interpolant(itp::TheoryAtomClassifier* c,
                                       const std::vector<TheoryLit>& lits);

 private:
  [[noreturn]] void uncolorable(const std::vector<TheoryLit>& lits) const;

  TermManager* mgr_;
};

}  // namespace na
}  // namespace drvk
