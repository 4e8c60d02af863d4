/*
 * Keeps two hash maps in step, one from atoms to signed literals and one from inner variables back
 * to atoms. A literal's variable is its absolute value minus 2, so -5 belongs to variable 3.
 * Popping restores the saved highest variable first and then removes the atoms above it.
 */
#include "engine/theory/bv/atommap.h"

#include <cstdlib>
#include <iostream>

#include "engine/terms/term.h"

namespace drvk::bv::lazy {

void AtomMap::add_atom(const Term_* a, BvLit l) {
  auto it = atom_lits_.find(a);
  if (it != atom_lits_.end()) {
    if (it->second != l)
      std::cout << "Atom : " << a->to_shallow_str()
                << ": already seen with a different clausification\n";
    return;
  }
  atom_lits_[a] = l;
  const int v = std::abs(l) - 2;
  var_atoms_[v] = a;
  if (v > highest_var_) highest_var_ = v;
}

void AtomMap::remove_atom(const Term_* a) {
  auto it = atom_lits_.find(a);
  if (it == atom_lits_.end()) return;
  const int v = std::abs(it->second) - 2;
  atom_lits_.erase(a);
  auto jt = var_atoms_.find(v);
  // Another atom may have taken over this variable since, and its entry must survive.
  if (jt != var_atoms_.end() && jt->second == a) var_atoms_.erase(v);
}

BvLit AtomMap::theory_lit_to_satlit(TheoryLit t) const {
  BvLit l = l_undef;
  find(t.atom(), &l);
  return t.negated() ? -l : l;
}

// On failure *out is left untouched, which is how theory_lit_to_satlit keeps its l_undef.
bool AtomMap::find(const Term_* a, BvLit* out) const {
  if (atom_lits_.empty()) return false;
  auto& m = const_cast<hsh::HashMap<const Term_*, BvLit>&>(atom_lits_);
  auto it = m.find(a);
  if (it == m.end()) return false;
  *out = it->second;
  return true;
}

const Term_* AtomMap::atom_of(int var) const {
  if (var_atoms_.empty()) return nullptr;
  auto& m = const_cast<hsh::HashMap<int, const Term_*>&>(var_atoms_);
  auto it = m.find(var);
  return it == m.end() ? nullptr : it->second;
}

void AtomMap::pop_backtrack_point() {
  highest_var_ = stack_.back();
  stack_.pop_back();
  // Collected first, because remove_atom erases from the map being walked.
  std::vector<const Term_*> gone;
  for (auto& e : atom_lits_)
    if (std::abs(e.second) - 2 > highest_var_) gone.push_back(e.first);
  for (const Term_* a : gone) remove_atom(a);
}

}  // namespace drvk::bv::lazy
