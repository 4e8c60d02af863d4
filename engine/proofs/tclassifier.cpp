/*
 * Sorts terms and symbols into an A side and a B side and tells which side a term belongs to. The
 * add methods fill the four sets through do_add_term; the classify methods read them, so an answer
 * depends on what was added before. A term if-then-else is filed and looked up as a whole, without
 * its symbol or its children. classify and walk share the scratch members term_stack_ and seen_,
 * so a callback given to walk must not call either of them.
 */
#include "engine/proofs/tclassifier.h"

#include <algorithm>
#include <iostream>

#include "engine/dpll/clause.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/terms/sort.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk::itp {

using TAC = TheoryAtomClassifier;

TAC::TheoryAtomClassifier(AtomClassifier* c) : classifier_(c) {
  // The true term goes to both sides, so its symbol counts as common from the start. If it has a
  // variable, the shared atom classifier is told as well.
  const Term_* t = get_term_manager()->get_true_term();
  add_A_atom(t);
  add_B_atom(t);
}

TermManager* TAC::get_term_manager() const {
  return classifier_->dpll->get_term_manager();
}

TAC::status TAC::classify_atom(const Term_* t) const {
  const bool a = in_A_terms(t), b = in_B_terms(t);
  if (a && b) return AB_COMMON;
  if (a) return A_LOCAL;
  if (b) return B_LOCAL;
  return UNKNOWN;
}

TAC::status TAC::classify_symbol(const Symbol* s) const {
  const bool a = A_symbols_.find(s) != A_symbols_.end();
  const bool b = B_symbols_.find(s) != B_symbols_.end();
  if (a && b) return AB_COMMON;
  if (a) return A_LOCAL;
  if (b) return B_LOCAL;
  return UNKNOWN;
}

TAC::status TAC::classify(const Term_* t, bool strict) const {
  const TermManager* mgr = get_term_manager();
  term_stack_.clear();
  seen_.clear();
  term_stack_.push_back(t);
  bool all_A = true, all_B = true;
  while (!term_stack_.empty()) {
    const Term_* u = term_stack_.back();
    term_stack_.pop_back();
    if (!seen_.insert(u).second) continue;
    const Symbol* s = u->get_symbol();
    bool in_A, in_B;
    if (mgr->is_term_ite(s)) {
      in_A = in_A_terms(u);
      in_B = in_B_terms(u);
    } else {
      for (std::size_t i = 0; i < u->get_arity(); ++i)
        term_stack_.push_back(u->get_child(i));
      // Unless strict is set, an interpreted symbol says nothing about the side, but its children,
      // pushed above, still count. A term built from such symbols alone ends as AB_COMMON.
      if (!strict && mgr->is_interpreted(s)) continue;
      in_A = A_symbols_.find(s) != A_symbols_.end();
      in_B = B_symbols_.find(s) != B_symbols_.end();
    }
    if (!in_A && !in_B) {
      term_stack_.clear();
      return UNKNOWN;
    }
    // A side survives only while it knows every symbol checked. With x known to A only and y to B
    // only, a term over both clears both flags and is AB_MIXED; one over x and a common symbol is
    // A_LOCAL. A symbol that neither side knows has already ended the search as UNKNOWN.
    all_A = all_A && in_A;
    all_B = all_B && in_B;
  }
  if (all_A && all_B) return AB_COMMON;
  if (all_A) return A_LOCAL;
  if (all_B) return B_LOCAL;
  return AB_MIXED;
}

TAC::status TAC::get_common_status(status a, status b) {
  // AB_MIXED outweighs UNKNOWN, and AB_COMMON is neutral. A_LOCAL with B_LOCAL gives UNKNOWN, not
  // AB_MIXED.
  if (a == AB_MIXED || b == AB_MIXED) return AB_MIXED;
  if (a == UNKNOWN || b == UNKNOWN) return UNKNOWN;
  if (a == AB_COMMON) return b;
  if (b == AB_COMMON) return a;
  if (a == b) return a;
  return UNKNOWN;
}

std::string TAC::to_str(int s) {
  switch (s) {
    case A_LOCAL:
      return "A_LOCAL";
    case B_LOCAL:
      return "B_LOCAL";
    case AB_COMMON:
      return "AB_COMMON";
    case AB_MIXED:
      return "AB_MIXED";
    default:
      return "UNKNOWN";
  }
}

template <class F>
void TAC::walk(const Term_* t, F&& f) const {
  const TermManager* mgr = get_term_manager();
  term_stack_.clear();
  seen_.clear();
  term_stack_.push_back(t);
  while (!term_stack_.empty()) {
    const Term_* u = term_stack_.back();
    term_stack_.pop_back();
    if (!seen_.insert(u).second) continue;
    const bool ite = mgr->is_term_ite(u->get_symbol());
    f(u, ite);
    if (ite) continue;
    for (std::size_t i = 0; i < u->get_arity(); ++i)
      term_stack_.push_back(u->get_child(i));
  }
}

void TAC::do_add_term(const Term_* t, hsh::HashSet<const Symbol*>& symbols,
                      hsh::HashSet<const Term_*>& terms) {
  walk(t, [&](const Term_* u, bool ite) {
    terms.insert(u);
    if (!ite) symbols.insert(u->get_symbol());
  });
}

void TAC::add_A_atom(const Term_* t) {
  do_add_term(t, A_symbols_, A_terms_);
  const int v = classifier_->dpll->proxy_for_term(t);
  // A result of -1 means that there is no variable to register; the term and its symbols are filed
  // here all the same.
  if (v != -1) classifier_->add_temporary_A_atom(v);
}

void TAC::add_B_atom(const Term_* t) {
  do_add_term(t, B_symbols_, B_terms_);
  const int v = classifier_->dpll->proxy_for_term(t);
  if (v != -1) classifier_->add_temporary_B_atom(v);
}

void TAC::do_add_atom(int var, std::vector<const Term_*>* mixed) {
  const Term_* t = var < 0 ? nullptr : classifier_->dpll->term_of(var);
  if (t == nullptr) return;
  const AtomClassifier& c = *classifier_;
  bool to_B, to_A;
  if (c.symbols_sets_built()) {
    // In the side bits, 1 stands for A and 2 for B. Until the symbol sets are built, the groups
    // are searched instead.
    to_B = (c.atom_side_bits(var) & 2) || c.in_temporary_B(var);
    to_A = (c.atom_side_bits(var) & 1) || c.in_temporary_A(var);
  } else {
    to_B = c.in_temporary_B(var) || c.atom_in_groups(var, false);
    to_A = c.in_temporary_A(var) || c.atom_in_groups(var, true);
  }
  if (!to_B && !to_A) {
    // An atom that no side claims is judged by its term: B if it is B-pure, otherwise A if it is
    // A-pure, otherwise mixed.
    to_B = c.term_is_B_pure(t);
    to_A = !to_B && c.term_is_A_pure(t);
  }
  // B is tested first, so an atom of both sides, with side bits 3, is filed under B only.
  if (to_B) {
    do_add_term(t, B_symbols_, B_terms_);
  } else if (to_A) {
    do_add_term(t, A_symbols_, A_terms_);
  } else if (mixed != nullptr) {
    walk(t, [&](const Term_* u, bool) { mixed->push_back(u); });
  }
}

bool TAC::add_mixed_interface_equality(int var) {
  AtomClassifier& c = *classifier_;
  if (c.atom_is_of_A(var) || c.atom_is_of_B(var)) return false;
  const Term_* t = var < 0 ? nullptr : c.dpll->term_of(var);
  if (t == nullptr || t->get_arity() != 2) return false;
  if (c.term_is_A_pure(t) || c.term_is_B_pure(t)) return false;
  const Term_* l = t->get_child(0);
  const Term_* r = t->get_child(1);
  // For an equality of x and y where only y is A-pure, the swap files y under A and x under B. The
  // kind of atom is not checked here beyond its arity; add_clause asks is_equality first.
  if (!c.term_is_A_pure(l)) std::swap(l, r);
  do_add_term(l, A_symbols_, A_terms_);
  do_add_term(r, B_symbols_, B_terms_);
  return true;
}

void TAC::add_clause(const dpll::Clause& cl, bool interface_eqs) {
  const AtomClassifier& c = *classifier_;
  const TermManager* mgr = get_term_manager();
  std::vector<const Term_*> mixed;
  for (dpll::Lit l : cl)
    if (!c.is_btpoint_atom(l.var())) do_add_atom(l.var(), &mixed);
  // Filing a term also files the symbols below it, which can cause a later term to be skipped.
  // Sorting by id keeps the outcome independent of the order of the literals.
  sortimpl::sort(
      mixed.data(), mixed.size(),
      [](const Term_* a, const Term_* b) { return a->get_id() < b->get_id(); });
  for (const Term_* u : mixed) {
    const Symbol* s = u->get_symbol();
    if (mgr->is_term_ite(s)) {
      // What is already filed on either side stays as it is, which also skips repeated entries of
      // mixed. New terms are added only when pure for both sides, and then to both.
      if (in_A_terms(u) || in_B_terms(u)) continue;
    } else if (A_symbols_.find(s) != A_symbols_.end() ||
               B_symbols_.find(s) != B_symbols_.end()) {
      continue;
    }
    if (c.term_is_A_pure(u) && c.term_is_B_pure(u)) {
      do_add_term(u, A_symbols_, A_terms_);
      do_add_term(u, B_symbols_, B_terms_);
    }
  }
  if (!interface_eqs) return;
  for (dpll::Lit l : cl) {
    // Only positive equalities are split between the sides; this runs last, after the clause's
    // other atoms have been filed.
    if (c.is_btpoint_atom(l.var()) || l.sign()) continue;
    const Term_* t = c.dpll->term_of(l.var());
    if (t == nullptr || !mgr->is_equality(t->get_symbol())) continue;
    add_mixed_interface_equality(l.var());
  }
}

TAC TAC::flip() const {
  // The constructor files the true term in the new object, but the assignments below replace all
  // four sets. The atom classifier is shared with this object, and its own sides are not
  // exchanged.
  TheoryAtomClassifier out(classifier_);
  out.A_symbols_ = B_symbols_;
  out.A_terms_ = B_terms_;
  out.B_symbols_ = A_symbols_;
  out.B_terms_ = A_terms_;
  return out;
}

void TAC::debug_dump() const {
  auto side = [&](const char* name, const hsh::HashSet<const Symbol*>& syms,
                  const hsh::HashSet<const Term_*>& terms) {
    std::cout << "SYMBOLS OF " << name << ":\n";
    for (const Symbol* s : syms) std::cout << "  " << s->get_name() << "\n";
    std::cout << "TERMS OF " << name << ":\n";
    for (const Term_* t : terms)
      std::cout << "  <" << t->get_id() << ">  " << outterm{get_term_manager(), t} << "\n";
  };
  std::cout << "BEGIN TCLASSIFIER DUMP\n";
  side("A", A_symbols_, A_terms_);
  std::cout << "\n";
  side("B", B_symbols_, B_terms_);
  std::cout << "END TCLASSIFIER DUMP" << std::endl;
}

}  // namespace drvk::itp
