#pragma once

#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/theorylit.h"

namespace drvk {

class Term_;
class Logger;

namespace bv::lazy {

// The backtrackable two-way map between the atoms told to the lazy solver
// and the variables of its inner SAT engine. Atoms recorded after a
// backtrack point have higher variables than those recorded before, so a
// pop drops every atom above the variable saved at its push. An atom decided
// by construction (l_true or l_false) has the pseudo-variable -1.
class AtomMap {
 public:
  AtomMap() = default;

  void set_logger(Logger* l) { logger_ = l; }
  // Records `a` with `l`; an atom already recorded keeps its literal (a
  // different one is reported on standard output).
  void add_atom(const Term_* a, BvLit l);
  void remove_atom(const Term_* a);
  // The recorded literal of the literal's atom, negated for a negative
  // literal. The atom must be recorded.
  BvLit theory_lit_to_satlit(TheoryLit t) const;
  // The recorded literal of `a`, or false when `a` is unknown.
  bool find(const Term_* a, BvLit* out) const;
  // The atom standing for inner variable `var`, or null.
  const Term_* atom_of(int var) const;
  bool empty() const { return atom_lits_.empty(); }
  std::size_t size() const { return atom_lits_.size(); }
  int highest_var() const { return highest_var_; }

  void push_backtrack_point() { stack_.push_back(highest_var_); }
  void pop_backtrack_point();

 private:
  hsh::HashMap<const Term_*, BvLit> atom_lits_;
  hsh::HashMap<int, const Term_*> var_atoms_;
  std::vector<int> stack_;
  int highest_var_ = 0;
  Logger* logger_ = nullptr;
};

}  // namespace bv::lazy
}  // namespace drvk
