#pragma once

#include <string>
#include <vector>

#include "engine/proofs/classifier.h"
#include "engine/terms/hashmap.h"

namespace drvk {
class Term_;
class Symbol;
class TermManager;
namespace dpll {
class Clause;
}
}  // namespace drvk

namespace drvk::itp {

// The two sides of one theory lemma for a theory interpolator: each side a
// set of terms and a set of symbols, filled from the atoms of the lemma's
// clause (judged by the atom classifier) and from what the theory layer
// adds. The sets only grow. The classifier's A groups must be chosen first.
class TheoryAtomClassifier {
 public:
  enum status {
    A_LOCAL = 0,
    B_LOCAL = 1,
    AB_COMMON = 2,
    AB_MIXED = 3,
    UNKNOWN = 4
  };
  using Status = status;

  // Makes the term true common to both sides.
  explicit TheoryAtomClassifier(AtomClassifier* c);

  status classify_atom(const Term_* t) const;
  status classify_symbol(const Symbol* s) const;
  // The status of `t` from its parts; without `strict`, interpreted symbols
  // count for both sides. A term if-then-else is judged as a whole term.
  status classify(const Term_* t, bool strict) const;
  static bool is_A_colorable(status s) { return s == A_LOCAL || s == AB_COMMON; }
  static bool is_B_colorable(status s) { return s == B_LOCAL || s == AB_COMMON; }
  static status get_common_status(status a, status b);
  static std::string to_str(int s);

  void add_atom(int var) { do_add_atom(var, nullptr); }
  // Terms of an atom on neither side are appended to `mixed` when given.
  void do_add_atom(int var, std::vector<const Term_*>* mixed);
  void add_A_atom(const Term_* t);
  void add_B_atom(const Term_* t);
  void do_add_term(const Term_* t, hsh::HashSet<const Symbol*>& symbols,
                   hsh::HashSet<const Term_*>& terms);
  // Splits an equality atom in no group whose sides are pure on opposite
  // sides; true when it did.
  bool add_mixed_interface_equality(int var);
  void add_clause(const dpll::Clause& c, bool interface_eqs);
  // A classifier with the two sides exchanged.
  TheoryAtomClassifier flip() const;
  void debug_dump() const;

  AtomClassifier* get_classifier() const { return classifier_; }
  TermManager* get_term_manager() const;
  bool in_A_terms(const Term_* t) const {
    return A_terms_.find(t) != A_terms_.end();
  }
  bool in_B_terms(const Term_* t) const {
    return B_terms_.find(t) != B_terms_.end();
  }

 private:
  // Visits each distinct sub-term, not entering term if-then-else ones;
  // calls `f(u, is_ite)` on every visited term.
  template <class F>
  void walk(const Term_* t, F&& f) const;

  AtomClassifier* classifier_;
  hsh::HashSet<const Symbol*> A_symbols_;
  hsh::HashSet<const Term_*> A_terms_;
  hsh::HashSet<const Symbol*> B_symbols_;
  hsh::HashSet<const Term_*> B_terms_;
  mutable std::vector<const Term_*> term_stack_;
  mutable hsh::HashSet<const Term_*> seen_;
};

}  // namespace drvk::itp
