#include "engine/proofs/classifier.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>

#include "engine/dpll/clause.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/terms/sort.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"

namespace drvk::itp {

AtomClassifier::~AtomClassifier() {
  for (Group& g : groups_)
    for (const dpll::Clause* c : g.clauses)
      dpll::release(const_cast<dpll::Clause*>(c));
}

int AtomClassifier::new_group_index() {
  const int idx = static_cast<int>(groups_.size());
  groups_.emplace_back();
  if (!trail_.empty()) {
    UndoCell cell;
    cell.atom = -1;
    cell.group = idx;
    cell.kind = NEW_GROUP;
    cell.fresh = true;
    trail_.push_back(cell);
  }
  return idx;
}

void AtomClassifier::reset_group(int g) {
  for (const dpll::Clause* c : groups_[g].clauses)
    dpll::release(const_cast<dpll::Clause*>(c));
  groups_[g] = Group();
  symbols_sets_built_ = false;
}

int AtomClassifier::resolve_group(int group) const {
  return group < 0 ? current_group : group;
}

void AtomClassifier::grow_to(int group) {
  if (static_cast<std::size_t>(group) >= groups_.size())
    groups_.resize(static_cast<std::size_t>(group) + 1);
}

const Term_* AtomClassifier::atom_term(int var) const {
  return var < 0 ? nullptr : dpll->term_of(var);
}

void AtomClassifier::do_add_atom(int var, int group, bool pre) {
  group = resolve_group(group);
  if (group < 0)
    throw error("No interpolation group for atom: " + std::to_string(var));
  grow_to(group);
  groups_[group].atoms.insert(var);
  ++groups_[group].additions[var];
  const Term_* t = atom_term(var);
  update_term_symbols(static_cast<unsigned long>(group), t, true);
  symbols_sets_built_ = false;
  if (!trail_.empty()) {
    UndoCell cell;
    cell.atom = var;
    cell.group = group;
    cell.kind = pre ? PRE_ATOM : ATOM;
    cell.fresh = false;
    cell.term = t;
    trail_.push_back(cell);
  }
}

void AtomClassifier::add_atom_to_same_groups(int var, int ref_var) {
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (groups_[g].atoms.find(ref_var) != groups_[g].atoms.end())
      add_atom(var, static_cast<int>(g));
  symbols_sets_built_ = false;
}

void AtomClassifier::add_btpoint_atom(int var) {
  btpoint_atoms_.insert(var);
  if (!trail_.empty()) {
    UndoCell cell;
    cell.atom = var;
    cell.group = -1;
    cell.kind = BTPOINT_ATOM;
    cell.fresh = true;
    trail_.push_back(cell);
  }
}

void AtomClassifier::clear_temporary_atoms() {
  temporary_A_atoms_.clear();
  temporary_B_atoms_.clear();
}

bool AtomClassifier::has_atom(int var) const {
  if (var == -1) return false;
  for (const Group& g : groups_)
    if (g.atoms.find(var) != g.atoms.end()) return true;
  return false;
}

bool AtomClassifier::has_atom(const Term_* t) const {
  const int v = dpll->proxy_for_term(t);
  return v >= 0 && has_atom(v);
}

bool AtomClassifier::has_atom(int var, int group) const {
  if (var == -1 || group < 0 ||
      static_cast<std::size_t>(group) >= groups_.size())
    return false;
  return groups_[group].atoms.find(var) != groups_[group].atoms.end();
}

void AtomClassifier::add_clause(const dpll::Clause* c, int group) {
  group = resolve_group(group);
  if (group < 0) {
    std::ostringstream text;
    text << "No interpolation group for clause: " << *c;
    throw error(text.str());
  }
  grow_to(group);
  // One reference per entry: a clause met again in its group takes none, so
  // the undo of the second addition cannot drop the first one's entry.
  const bool fresh = groups_[group].clauses.insert(c).second;
  if (fresh) const_cast<dpll::Clause*>(c)->retain();
  symbols_sets_built_ = false;
  if (!trail_.empty()) {
    UndoCell cell;
    cell.clause = c;
    cell.group = group;
    cell.kind = CLAUSE;
    cell.fresh = fresh;
    trail_.push_back(cell);
  }
}

void AtomClassifier::gc(bool clauses) {
  symbols_sets_built_ = false;
  A_symbols_.clear();
  B_symbols_.clear();
  atom_sides_.clear();
  if (!clauses) return;
  for (Group& g : groups_) {
    std::vector<const dpll::Clause*> dead;
    for (const dpll::Clause* c : g.clauses)
      if (c->refcount() == 1) dead.push_back(c);
    for (const dpll::Clause* c : dead) {
      g.clauses.erase(c);
      dpll::release(const_cast<dpll::Clause*>(c));
    }
  }
}

void AtomClassifier::set_A_groups(const std::vector<int>& groups) {
  for (int g : groups)
    if (g < 0 || static_cast<std::size_t>(g) >= groups_.size())
      throw error("Invalid interpolation group");
  A_groups_.clear();
  for (int g : groups) A_groups_.insert(g);
  build_symbols_sets();
}

void AtomClassifier::set_frontier(int k) {
  A_groups_.clear();
  for (int g = 0; g <= k; ++g) A_groups_.insert(g);
  if (k >= 0) grow_to(k);
  build_symbols_sets();
}

void AtomClassifier::build_symbols_sets() {
  A_symbols_.clear();
  B_symbols_.clear();
  atom_sides_.assign(dpll->next_var(), 0);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const bool A = is_A_group(static_cast<int>(g));
    hsh::HashSet<const Symbol*>& syms = A ? A_symbols_ : B_symbols_;
    for (const auto& e : groups_[g].symbols) syms.insert(e.first);
    for (int v : groups_[g].atoms) {
      if (static_cast<std::size_t>(v) >= atom_sides_.size())
        atom_sides_.resize(static_cast<std::size_t>(v) + 1, 0);
      atom_sides_[v] |= A ? 1 : 2;
    }
  }
  clear_temporary_atoms();
  symbols_sets_built_ = true;
}

bool AtomClassifier::is_of_A(const dpll::Clause* c) const {
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (is_A_group(static_cast<int>(g)) &&
        groups_[g].clauses.find(c) != groups_[g].clauses.end())
      return true;
  return false;
}

bool AtomClassifier::is_of_B(const dpll::Clause* c) const {
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (!is_A_group(static_cast<int>(g)) &&
        groups_[g].clauses.find(c) != groups_[g].clauses.end())
      return true;
  return false;
}

bool AtomClassifier::atom_in_groups(int var, bool A) const {
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (is_A_group(static_cast<int>(g)) == A &&
        groups_[g].atoms.find(var) != groups_[g].atoms.end())
      return true;
  return false;
}

bool AtomClassifier::atom_is_of_A(int var) const {
  if (symbols_sets_built_)
    return (atom_side_bits(var) & 1) || in_temporary_A(var);
  return in_temporary_A(var) || atom_in_groups(var, true);
}

bool AtomClassifier::atom_is_of_B(int var) const {
  if (symbols_sets_built_)
    return (atom_side_bits(var) & 2) || in_temporary_B(var);
  return in_temporary_B(var) || atom_in_groups(var, false);
}

bool AtomClassifier::symbol_is_common(const Symbol* s, bool strict) const {
  if (!strict && dpll->get_term_manager()->is_interpreted(s)) return true;
  return A_symbols_.find(s) != A_symbols_.end() &&
         B_symbols_.find(s) != B_symbols_.end();
}

// Each distinct sub-term is looked at once: the answer only depends on the
// set of head symbols met, so shared sub-terms need no second visit.
template <class Member>
bool AtomClassifier::pure_walk(const Term_* t, bool strict,
                               Member&& member) const {
  const TermManager* mgr = dpll->get_term_manager();
  term_stack_.clear();
  term_stack_.push_back(t);
  bool pure = true;
  while (!term_stack_.empty()) {
    const Term_* u = term_stack_.back();
    term_stack_.pop_back();
    const std::uint64_t id = u->get_id();
    if (id >= visit_marks_.size()) visit_marks_.resize(id + 1, 0);
    if (visit_marks_[id]) continue;
    visit_marks_[id] = 1;
    marked_.push_back(id);
    const Symbol* s = u->get_symbol();
    if ((strict || !mgr->is_interpreted(s)) && !member(s)) {
      pure = false;
      break;
    }
    for (std::size_t i = 0; i < u->get_arity(); ++i)
      term_stack_.push_back(u->get_child(i));
  }
  term_stack_.clear();
  for (std::uint64_t id : marked_) visit_marks_[id] = 0;
  marked_.clear();
  return pure;
}

bool AtomClassifier::term_is_pure(
    const Term_* t, const hsh::HashSet<const Symbol*>& set) const {
  return pure_walk(t, false,
                   [&](const Symbol* s) { return set.find(s) != set.end(); });
}

bool AtomClassifier::term_is_pure(const Term_* t, const Group& g,
                                  bool strict) const {
  return pure_walk(t, strict, [&](const Symbol* s) {
    return g.symbols.find(s) != g.symbols.end();
  });
}

int AtomClassifier::get_term_status(const Term_* t) const {
  if (term_is_B_pure(t)) return 1;
  if (term_is_A_pure(t)) return 0;
  return 2;
}

bool AtomClassifier::term_is_mixed(const Term_* t) const {
  const int v = dpll->proxy_for_term(t);
  if (v >= 0 && has_atom(v)) return false;
  int impure = 0;
  for (const Group& g : groups_) {
    if (!term_is_pure(t, g, false) && ++impure >= 2) return true;
  }
  return false;
}

std::vector<int> AtomClassifier::get_compatible_groups(const Term_* t,
                                                       bool strict) const {
  std::vector<int> out;
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (term_is_pure(t, groups_[g], strict)) out.push_back(static_cast<int>(g));
  return out;
}

bool AtomClassifier::are_compatible(const Term_* a, const Term_* b,
                                    bool strict) const {
  for (const Group& g : groups_)
    if (term_is_pure(a, g, strict) && term_is_pure(b, g, strict)) return true;
  return false;
}

const hsh::HashSet<const Symbol*>& AtomClassifier::get_term_symbols(
    const Term_* t) const {
  term_symbols_.clear();
  term_stack_.clear();
  term_stack_.push_back(t);
  while (!term_stack_.empty()) {
    const Term_* u = term_stack_.back();
    term_stack_.pop_back();
    const std::uint64_t id = u->get_id();
    if (id >= visit_marks_.size()) visit_marks_.resize(id + 1, 0);
    if (visit_marks_[id]) continue;
    visit_marks_[id] = 1;
    marked_.push_back(id);
    term_symbols_.insert(u->get_symbol());
    for (std::size_t i = 0; i < u->get_arity(); ++i)
      term_stack_.push_back(u->get_child(i));
  }
  for (std::uint64_t id : marked_) visit_marks_[id] = 0;
  marked_.clear();
  return term_symbols_;
}

void AtomClassifier::update_symbols(unsigned long group, int var, bool add) {
  update_term_symbols(group, atom_term(var), add);
}

void AtomClassifier::update_term_symbols(unsigned long group, const Term_* t,
                                         bool add) {
  if (t == nullptr) return;
  const TermManager* mgr = dpll->get_term_manager();
  const Symbol* s = t->get_symbol();
  if (t->get_type() != mgr->get_bool_type()) return;
  if (s == mgr->get_true_symbol() || s == mgr->get_false_symbol() ||
      s == mgr->get_and_symbol() || s == mgr->get_or_symbol() ||
      s == mgr->get_not_symbol() || s == mgr->get_iff_symbol())
    return;
  auto& counts = groups_[group].symbols;
  for (const Symbol* sym : get_term_symbols(t)) {
    if (add) {
      ++counts[sym];
    } else {
      auto it = counts.find(sym);
      if (it == counts.end()) continue;
      if (--it->second == 0) counts.erase(sym);
    }
  }
}

void AtomClassifier::push_backtrack_point() {
  UndoCell cell;
  cell.atom = -1;
  cell.group = -1;
  cell.kind = MARK;
  cell.fresh = false;
  trail_.push_back(cell);
}

void AtomClassifier::pop_backtrack_point() {
  hsh::HashSet<int> created;
  for (std::size_t i = trail_.size(); i-- > 0;) {
    if (trail_[i].kind == MARK) break;
    if (trail_[i].kind == NEW_GROUP) created.insert(trail_[i].group);
  }
  for (int g : created) reset_group(g);
  while (!trail_.empty()) {
    const UndoCell cell = trail_.back();
    trail_.pop_back();
    if (cell.kind == MARK) break;
    const bool gone = created.find(cell.group) != created.end();
    switch (cell.kind) {
      case BTPOINT_ATOM:
        btpoint_atoms_.erase(static_cast<int>(cell.atom));
        break;
      case ATOM:
        if (!gone) remove_addition(cell);
        break;
      case PRE_ATOM:
        // A variable the engine keeps keeps its early addition; one it
        // popped must not lend its groups to the next atom of its number.
        if (!gone && static_cast<std::size_t>(cell.atom) >= dpll->next_var())
          remove_addition(cell);
        break;
      case CLAUSE:
        if (gone || !cell.fresh) break;
        if (groups_[cell.group].clauses.erase(cell.clause) != 0)
          dpll::release(const_cast<dpll::Clause*>(cell.clause));
        break;
      default:
        break;
    }
  }
  symbols_sets_built_ = false;
}

// Counts drop once per addition; the atom leaves the group only with its
// last addition, so an atom held before the mark stays.
void AtomClassifier::remove_addition(const UndoCell& cell) {
  Group& g = groups_[cell.group];
  const int v = static_cast<int>(cell.atom);
  auto it = g.additions.find(v);
  if (it != g.additions.end() && --it->second == 0) {
    g.additions.erase(v);
    g.atoms.erase(v);
  }
  update_term_symbols(static_cast<unsigned long>(cell.group), cell.term, false);
}

void AtomClassifier::debug_dump() const {
  std::cout << "BEGIN CLASSIFIER DUMP\n"
            << "A INDICES: ";
  for (int g : A_groups_) std::cout << g << " ";
  std::cout << "\nGROUPS:\n";
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    std::vector<int> atoms(groups_[i].atoms.begin(), groups_[i].atoms.end());
    sortimpl::sort(atoms.data(), atoms.size(), std::less<>());
    std::cout << "#" << i << ": ";
    for (int a : atoms) std::cout << a << " ";
    std::cout << "\n";
  }
  std::cout << "END CLASSIFIER DUMP" << std::endl;
}

}  // namespace drvk::itp
