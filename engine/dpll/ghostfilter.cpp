/*
 * Records clauses under their tracked literals and answers from those lists whether a literal or
 * variable still matters. Each list entry holds one reference to its clause. While a backtrack
 * point is open, additions and never-ghost marks are also written to one undo trail, which
 * pop_backtrack_point unwinds to the last marker. Truth values, trail positions and the variable
 * count are read from the solver, so answers change with its trail.
 */
#include "engine/dpll/ghostfilter.h"

#include "engine/dpll/dpllsolver.h"
#include "engine/theory/theorymanager.h"

namespace drvk::dpll {

GhostFilter::GhostFilter(DpllSolver* s, bool all) : solver(s), track_all(all) {}

GhostFilter::~GhostFilter() {
  for (Clause* c : retracted) release(c);
  for (auto& list : clauses_of)
    for (Clause* c : list) release(c);
}

// Without track_all and without a theory manager, no variable is tracked.
bool GhostFilter::is_tracked(int v) const {
  if (track_all) return true;
  return tmanager != nullptr && tmanager->is_theory_var(v);
}

bool GhostFilter::true_lit(Lit l) const { return solver->is_true(l); }

void GhostFilter::tell_clause(Clause* c) {
  // An empty clause has no literal to be listed under.
  if (c->size() == 0) return;
  bool any = false;
  for (Lit l : *c) {
    if (!is_tracked(l.var())) continue;
    auto code = static_cast<std::size_t>(l.code());
    if (clauses_of.size() <= code) clauses_of.resize(code + 1);
    c->retain();
    clauses_of[code].push_back(c);
    any = true;
  }
  // One entry per clause, however many lists it joined. Clause objects are aligned, so bit 0 of
  // the address is free to serve as the tag.
  if (any && !undo.empty())
    undo.push_back(reinterpret_cast<std::uintptr_t>(c) | 1u);
}

bool GhostFilter::is_ghost(Lit l, bool use_never_ghost) const {
  int v = l.var();
  if (!is_tracked(v)) return false;
  if (use_never_ghost && never_ghost.find(v) != never_ghost.end()) return false;
  auto code = static_cast<std::size_t>(l.code());
  // A tracked literal with no recorded clause is a ghost: nothing needs it.
  if (code >= clauses_of.size() || clauses_of[code].empty()) return true;
  const int p = solver->trail_pos_of(v);
  for (const Clause* c : clauses_of[code]) {
    if (c->size() == 0) return false;
    bool sat = false;
    for (Lit m : *c) {
      // Only an earlier true literal counts. If l is at position 7, one at 4 satisfies the clause
      // without l, while one at 9 does not.
      if (m != l && true_lit(m) && solver->trail_pos_of(m.var()) < p) {
        sat = true;
        break;
      }
    }
    if (!sat) return false;
  }
  return true;
}

// Ignores trail order: any true literal satisfies a clause. An empty list counts as satisfied.
bool GhostFilter::is_ghost(int var) const {
  if (!is_tracked(var)) return false;
  if (never_ghost.find(var) != never_ghost.end()) return false;
  auto satisfied_all = [this](const std::vector<Clause*>& list) {
    for (const Clause* c : list) {
      if (c->size() == 0) return false;
      bool sat = false;
      for (Lit m : *c)
        if (true_lit(m)) {
          sat = true;
          break;
        }
      if (!sat) return false;
    }
    return true;
  };
  // The two literals of a variable have neighbouring codes: variable 3 uses lists 6 and 7.
  auto pos = static_cast<std::size_t>(2 * var);
  if (pos >= clauses_of.size()) return true;
  if (!satisfied_all(clauses_of[pos])) return false;
  if (pos + 1 >= clauses_of.size() || clauses_of[pos + 1].empty()) return true;
  return satisfied_all(clauses_of[pos + 1]);
}

void GhostFilter::set_never_ghost(int var) {
  never_ghost.insert(var);
  // Doubling keeps the entry even, so variable 0 gives 0 and cannot be mistaken for the marker 1.
  if (!undo.empty()) undo.push_back(2 * static_cast<std::uintptr_t>(var));
}

// The pointer is short-lived: a later tell_clause may grow the table and move the lists.
const std::vector<Clause*>* GhostFilter::get_clauses_of(Lit l) const {
  auto code = static_cast<std::size_t>(l.code());
  return code < clauses_of.size() ? &clauses_of[code] : nullptr;
}

void GhostFilter::retract_lemma(Clause* c) {
  c->retain();  // the literals are read after references are dropped
  if (!undo.empty()) {
    // The undo trail may still hold this clause's address, so the retracted set keeps a reference
    // until the pop meets that entry.
    c->retain();
    if (!retracted.insert(c).second) {
      // Already recorded: the extra reference is kept with the entry.
    }
  }
  bool found = false;
  for (Lit l : *c) {
    auto code = static_cast<std::size_t>(l.code());
    if (code >= clauses_of.size()) continue;
    auto& list = clauses_of[code];
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i] == c) {
        // Filling the gap with the last entry avoids shifting, at the price of the list's order.
        list[i] = list.back();
        list.pop_back();
        found = true;
        c->unretain();  // the reference taken above keeps it alive
        break;
      }
    }
  }
  // The clause was in no list, so the record and its reference are taken back.
  if (!found && !undo.empty()) {
    retracted.erase(c);
    c->unretain();
  }
  release(c);
}

void GhostFilter::push_backtrack_point() { undo.push_back(1); }

// True when every variable is still below next_var(), which requires the solver to have removed
// the popped variables first.
bool GhostFilter::survives_pop(const Clause* c) const {
  const auto n = static_cast<int>(solver->next_var());
  for (Lit l : *c)
    if (l.var() >= n) return false;
  return true;
}

void GhostFilter::pop_backtrack_point() {
  // A clause whose variables all outlive the point (a permanent lemma tied
  // to an older point) stays, recorded again under the enclosing point.
  std::vector<UndoInfo> kept;
  while (!undo.empty()) {
    UndoInfo e = undo.back();
    undo.pop_back();
    // The marker is odd as well, so it must be recognised before the tag test.
    if (e == 1) break;
    if ((e & 1u) == 0) {
      never_ghost.erase(static_cast<int>(e / 2));
    } else {
      auto* c = reinterpret_cast<Clause*>(e & ~std::uintptr_t{1});
      if (retracted.find(c) != retracted.end()) {
        retracted.erase(c);
        release(c);
      } else if (survives_pop(c)) {
        kept.push_back(e);
      } else {
        to_drop.insert(c);
      }
    }
  }
  // kept was filled newest first, so reversing it restores the original order. With no enclosing
  // point left, the clause stays listed and needs no undo entry.
  if (!undo.empty()) undo.insert(undo.end(), kept.rbegin(), kept.rend());
  if (to_drop.empty()) return;
  for (auto& list : clauses_of) {
    std::size_t j = 0;
    for (Clause* c : list) {
      // Dropped clauses are collected first so that one sweep clears them all, releasing one
      // reference for each list entry.
      if (to_drop.find(c) != to_drop.end())
        release(c);
      else
        list[j++] = c;
    }
    list.resize(j);
  }
  to_drop.clear();
}

}  // namespace drvk::dpll
