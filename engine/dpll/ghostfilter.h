#pragma once

#include <cstdint>
#include <vector>

#include "engine/dpll/clause.h"
#include "engine/dpll/lit.h"
#include "engine/terms/hashmap.h"

namespace drvk {
class DpllSolver;
class TheoryManager;
}  // namespace drvk

namespace drvk::dpll {

// Per-literal lists of recorded clauses. A ghost is an assigned literal all
// of whose recorded clauses are satisfied by another literal that became
// true earlier; the theories need not hear of it, and a variable all of
// whose recorded clauses are satisfied need not be branched on. The lists
// also serve model minimisation and all-SAT minimisation.
class GhostFilter {
 public:
  // One entry of the undo trail: 1 marks a backtrack point, an odd value
  // above 1 is a told clause's address with bit 0 set, an even value is
  // 2 * a never-ghost variable.
  using UndoInfo = std::uintptr_t;

  // With `track_all` false, only theory-atom variables are tracked.
  GhostFilter(DpllSolver* solver, bool track_all);
  GhostFilter(const GhostFilter&) = delete;
  GhostFilter& operator=(const GhostFilter&) = delete;
  ~GhostFilter();

  void set_theory_manager(TheoryManager* tm) { tmanager = tm; }
  void tell_clause(Clause* c);
  void retract_lemma(Clause* c);
  bool is_ghost(Lit l, bool use_never_ghost) const;
  bool is_ghost(int var) const;
  void set_never_ghost(int var);
  // The clauses recorded under `l`, or null beyond the table.
  const std::vector<Clause*>* get_clauses_of(Lit l) const;
  void push_backtrack_point();
  void pop_backtrack_point();

 private:
  bool is_tracked(int v) const;
  bool survives_pop(const Clause* c) const;
  bool true_lit(Lit l) const;

  DpllSolver* solver;
  TheoryManager* tmanager = nullptr;
  bool track_all;
  std::vector<std::vector<Clause*>> clauses_of;
  hsh::HashSet<int> never_ghost;
  hsh::HashSet<Clause*> retracted;
  hsh::HashSet<Clause*> to_drop;
  std::vector<UndoInfo> undo;
};

}  // namespace drvk::dpll
