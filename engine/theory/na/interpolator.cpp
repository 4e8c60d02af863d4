#include "engine/theory/na/interpolator.h"

#include <sstream>

namespace drvk {

std::ostream& operator<<(std::ostream& os, const outtlitlist& l) {
  os << "[ ";
  for (TheoryLit lit : *l.lits) {
    if (lit.negated()) {
      os << "(not " << outterm{l.mgr, lit.atom()} << ")";
    } else {
      os << outterm{l.mgr, lit.atom()};
    }
    os << " ";
  }
  return os << "]";
}

namespace na {

using Status = itp::TheoryAtomClassifier::status;

namespace {

// An atom the lemma brought in is judged by its symbols.
Status classify(itp::TheoryAtomClassifier* c, const Term_* atom) {
  const Status s = c->classify_atom(atom);
  return s == itp::TheoryAtomClassifier::UNKNOWN ? c->classify(atom, false) : s;
}

}  // namespace

const Term_* Interpolator::get_interpolant(itp::TheoryAtomClassifier* c,
                                           NaProof* p) {
  return get_trivial_interpolant(c, p->clause);
}

void Interpolator::uncolorable(const std::vector<TheoryLit>& lits) const {
  std::ostringstream os;
  os << "uncolorable NA lemma: " << outtlitlist{mgr_, &lits};
  throw error(os.str());
}

const Term_* Interpolator::get_trivial_interpolant(
    itp::TheoryAtomClassifier* c, const std::vector<TheoryLit>& lits) {
  if (lits.empty()) uncolorable(lits);
  Status status = classify(c, lits[0].atom());
  for (std::size_t i = 1; i < lits.size(); ++i) {
    status = itp::TheoryAtomClassifier::get_common_status(
        status, classify(c, lits[i].atom()));
    if (status == itp::TheoryAtomClassifier::AB_MIXED) {
      throw error("uncolorable atom found in NA proof: ");
    }
    if (status == itp::TheoryAtomClassifier::UNKNOWN) uncolorable(lits);
  }
  switch (status) {
    case itp::TheoryAtomClassifier::B_LOCAL:
      return mgr_->get_true_term();
    case itp::TheoryAtomClassifier::A_LOCAL:
    case itp::TheoryAtomClassifier::AB_COMMON:
      return mgr_->get_false_term();
    default:
      uncolorable(lits);
  }
}

}  // namespace na
}  // namespace drvk
