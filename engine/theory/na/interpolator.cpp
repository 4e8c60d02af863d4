/*
 * Computes Craig interpolants for clauses of non-linear arithmetic, treating a lemma as a flat set
 * of literals because its proof has no steps to walk. Literals are sorted by the colour of their
 * atoms' SAT variables, and the answer is a constant or is built from one side's literals. Without
 * a usable classifier or SAT solver, the coarser classification of the atoms decides instead. A
 * clause that cannot be split raises an error that prints it.
 */
#include "engine/theory/na/interpolator.h"

#include <sstream>

#include "engine/dpll/dpllsolver.h"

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
  // The recorded class of the atom takes precedence; its symbols are consulted only when that
  // class is UNKNOWN.
  const Status s = c->classify_atom(atom);
  return s == itp::TheoryAtomClassifier::UNKNOWN ? c->classify(atom, false) : s;
}

}  // namespace

const Term_* Interpolator::get_interpolant(itp::TheoryAtomClassifier* c,
                                           NaProof* p) {
  const std::vector<TheoryLit>& lits = p->clause;
  itp::AtomClassifier* ac = c->get_classifier();
  if (lits.empty() || ac == nullptr || ac->dpll == nullptr) {
    return get_trivial_interpolant(c, lits);
  }
  // The lemma's partial interpolant I must follow from the negations of the
  // literals coloured A (and AB), and contradict those of the literals
  // coloured B (and AB), over shared symbols.
  const itp::Interpolator colours(ac->dpll, nullptr, ac, algorithm_);
  std::vector<TheoryLit> on_A, on_B;
  for (TheoryLit l : lits) {
    const int var = ac->dpll->proxy_for_term(l.atom());
    // An atom with no SAT variable has no colour, so it is mapped to BOTTOM and ends in the
    // throwing default case.
    switch (var < 0 ? itp::Interpolator::BOTTOM : colours.color(var)) {
      case itp::Interpolator::A:
        on_A.push_back(l);
        break;
      case itp::Interpolator::B:
        on_B.push_back(l);
        break;
      case itp::Interpolator::AB:
        break;
      default:
        uncolorable(lits);
    }
  }
  // Testing B first matters for a clause whose literals are all AB: both lists are empty and the
  // result is false.
  if (on_B.empty()) return mgr_->get_false_term();
  if (on_A.empty()) return mgr_->get_true_term();
  auto shared = [&](const std::vector<TheoryLit>& side) {
    for (TheoryLit l : side) {
      if (!ac->term_is_A_pure(l.atom()) || !ac->term_is_B_pure(l.atom())) {
        return false;
      }
    }
    return true;
  };
  if (shared(on_B)) return make_disjunction(on_B);
  // The negated A literals imply this conjunction by construction, and it contradicts the negated
  // B literals because the lemma is valid.
  if (shared(on_A)) return mgr_->make_not(make_disjunction(on_A));
  uncolorable(lits);
}

const Term_* Interpolator::make_disjunction(
    const std::vector<TheoryLit>& lits) const {
  // False is the neutral start, so an empty list yields false.
  const Term_* out = mgr_->get_false_term();
  for (TheoryLit l : lits) {
    out = mgr_->make_or(out, l.negated() ? mgr_->make_not(l.atom()) : l.atom());
  }
  return out;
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
  // A one-literal clause never enters the loop, so a mixed or unknown status is caught by the
  // default here.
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
