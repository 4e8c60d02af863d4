/*
 * Turns the proof record of one array lemma into an interpolant. The record's dynamic type selects
 * the literals, which go to one of two get_trivial_interpolant forms, for a stored clause or for
 * one or two atoms. Both first combine the sides of the atoms, and if these agree the answer is
 * the constant true or false. Otherwise the negated lemma is sorted into A facts and B facts for
 * eq_subst_interpolant. Its null result becomes an exception here, so callers get a term or an
 * error.
 */
#include "engine/theory/arr/arrinterpolator.h"

#include <typeinfo>

#include "engine/proofs/eqsubstinterpolator.h"
#include "engine/theory/arr/arrsolver.h"

namespace drvk::arr {

using Status = itp::TheoryAtomClassifier::status;
using itp::TheoryAtomClassifier;

const Term_* Interpolator::eq_subst_interpolant(TheoryAtomClassifier* c,
                                                std::vector<TheoryLit>& a,
                                                std::vector<TheoryLit>& b) {
  itp::EqSubstInterpolator eqs(mgr, c);
  return eqs.get_interpolant(a, b);
}

const Term_* Interpolator::get_interpolant(TheoryAtomClassifier* c,
                                           const LemmaProof* p) {
  if (const auto* w = dynamic_cast<const WriteProof*>(p)) {
    // Rebuilds the only literal of a write lemma, the read of the write at its index made equal to
    // the written value.
    const Term_* r = make_read(mgr, w->write, w->index);
    return get_trivial_interpolant(
        c, mgr->make_equal(r, w->write->get_child(2)), nullptr);
  }
  if (const auto* k = dynamic_cast<const ConstProof*>(p)) {
    return get_trivial_interpolant(c, k->premise, k->conclusion);
  }
  if (const auto* r = dynamic_cast<const RoWProof*>(p)) {
    return get_trivial_interpolant(c, r->lits);
  }
  if (dynamic_cast<const ExtProof*>(p) != nullptr) {
    throw error("unsupported proof type arr::ExtProof");
  }
  std::string name;
  // A null proof fails the casts above and arrives here, where typeid of a null dereference would
  // throw bad_typeid instead of this error.
  if (p != nullptr) {
    name = typeid(*p).name();
    if (!name.empty() && name[0] == '*') name.erase(0, 1);
  }
  throw error("unknown proof type: " + name);
}

const Term_* Interpolator::get_trivial_interpolant(
    TheoryAtomClassifier* c, const std::vector<TheoryLit>& lits) {
  Status s = c->classify_atom(lits.front().atom());
  // UNKNOWN ends the scan early, because the clause must then be split whatever the other atoms
  // are; the split classifies each of them again. The clause must hold at least one literal.
  for (std::size_t i = 1; i < lits.size() && s != TheoryAtomClassifier::UNKNOWN;
       ++i) {
    s = TheoryAtomClassifier::get_common_status(
        s, c->classify_atom(lits[i].atom()));
    if (s == TheoryAtomClassifier::AB_MIXED) {
      throw error("uncolorable atom found in Array proof");
    }
  }
  if (s == TheoryAtomClassifier::B_LOCAL) return mgr->get_true_term();
  if (s == TheoryAtomClassifier::A_LOCAL ||
      s == TheoryAtomClassifier::AB_COMMON) {
    return mgr->get_false_term();
  }
  // The negation of the lemma, split by side.
  std::vector<TheoryLit> a, b;
  for (TheoryLit l : lits) {
    const Status ls = c->classify_atom(l.atom());
    const TheoryLit fact = ~l;
    const bool ca = TheoryAtomClassifier::is_A_colorable(ls);
    const bool cb = TheoryAtomClassifier::is_B_colorable(ls);
    // A fact goes to exactly one side. An atom that fits both or neither ends in the error below.
    if (ca && !cb) {
      a.push_back(fact);
    } else if (cb && !ca) {
      b.push_back(fact);
    } else {
      throw error("uncolorable Array proof");
    }
  }
  const Term_* itp = eq_subst_interpolant(c, a, b);
  if (itp == nullptr) throw error("uncolorable Array proof");
  return itp;
}

const Term_* Interpolator::get_trivial_interpolant(TheoryAtomClassifier* c,
                                                   const Term_* t1,
                                                   const Term_* t2) {
  const Status s1 = c->classify_atom(t1);
  // A null t2 marks a lemma of one atom, whose own status then decides alone.
  const Status s = t2 == nullptr ? s1
                                 : TheoryAtomClassifier::get_common_status(
                                       s1, c->classify_atom(t2));
  if (s == TheoryAtomClassifier::B_LOCAL) return mgr->get_true_term();
  if (s == TheoryAtomClassifier::A_LOCAL ||
      s == TheoryAtomClassifier::AB_COMMON) {
    return mgr->get_false_term();
  }
  if (s == TheoryAtomClassifier::AB_MIXED) {
    throw error("uncolorable atom found in Array proof");
  }
  if (t2 == nullptr) throw error("uncolored atom found in Array proof");
  // The lemma is (not t1) or t2, so its negation is t1 and (not t2).
  std::vector<TheoryLit> a, b;
  for (const TheoryLit fact : {TheoryLit(t1, false), TheoryLit(t2, true)}) {
    const Status ts = c->classify_atom(fact.atom());
    const bool ca = TheoryAtomClassifier::is_A_colorable(ts);
    const bool cb = TheoryAtomClassifier::is_B_colorable(ts);
    if (ca && !cb) a.push_back(fact);
    if (cb && !ca) b.push_back(fact);
  }
  // Both facts must have found a side; an atom that fits both or neither was added to no list and
  // leaves the sum below 2.
  if (a.size() + b.size() != 2) {
    throw error("uncolored atom found in Array proof");
  }
  const Term_* itp = eq_subst_interpolant(c, a, b);
  if (itp == nullptr) throw error("uncolored atom found in Array proof");
  return itp;
}

}  // namespace drvk::arr
