#include "engine/theory/iesimplifier.h"

namespace drvk {

// (= a a) -> true; (= n m) -> true or false for numerals; otherwise the
// uninterpreted side goes before a numeral, and else the side of the
// smaller id goes first.
const Term_* InterfaceEqSimplifier::operator()(
    const Symbol* s, const std::vector<const Term_*>& args) {
  if (!mgr->is_equality(s)) return mgr->do_make_term(s, args);
  const Term_* a = args[0];
  const Term_* b = args[1];
  if (a == b) return mgr->get_true_term();
  QNumber va, vb;
  const bool na = mgr->is_number(a->get_symbol(), &va);
  const bool nb = mgr->is_number(b->get_symbol(), &vb);
  if (na && nb) return va == vb ? mgr->get_true_term() : mgr->get_false_term();
  bool swap;
  if (na && !mgr->is_interpreted(b->get_symbol())) {
    swap = true;
  } else if (nb && !mgr->is_interpreted(a->get_symbol())) {
    swap = false;
  } else {
    swap = b->get_id() < a->get_id();
  }
  std::vector<const Term_*> ordered{swap ? b : a, swap ? a : b};
  return mgr->do_make_term(s, ordered);
}

const Term_* make_interface_equality(TermManager* mgr, const Term_* a,
                                     const Term_* b) {
  InterfaceEqSimplifier simp(mgr);
  TermSimplifier* saved = mgr->simplifier;
  const bool saved_on = mgr->simplification_enabled;
  mgr->simplifier = &simp;
  mgr->simplification_enabled = true;
  struct Restore {
    TermManager* m;
    TermSimplifier* s;
    bool on;
    ~Restore() {
      m->simplifier = s;
      m->simplification_enabled = on;
    }
  } restore{mgr, saved, saved_on};
  return mgr->make_equal(a, b);
}

}  // namespace drvk
