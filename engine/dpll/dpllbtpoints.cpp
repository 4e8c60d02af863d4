// Backtrack points, assumptions and final conflicts.
//
// Each open backtrack point owns an activation variable whose positive
// literal is assumed on its own decision level (level i for the i-th
// point). Clauses of the point carry the negated activation literal, so
// popping deletes every clause that contains the activation variable, then
// the variables created after it, then the activation variable itself.

#include <algorithm>
#include <cassert>

#include "engine/dpll/dpllpreprocessor.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/ghostfilter.h"
#include "engine/theory/theorymanager.h"

namespace drvk {

using dpll::Clause;
using dpll::Lit;
using dpll::LogLine;
using dpll::release;

int DpllSolver::push_backtrack_point() {
  const std::size_t k = btpoint_lits.size();
  if (needs_backtrack) {
    cancel_until(k > 0 ? k - 1 : 0);
    needs_backtrack = false;
  }
  int v = new_var();
  Lit a(v, false);
  btpoint_lits.push_back(a);
  if (preprocessor != nullptr) preprocessor->set_frozen(v, true);
  btpoint_vars.insert(v);
  btpoint_clause_ids.push_back(clause_counter);
  if (preprocessor != nullptr) btpoint_lemmas.emplace_back();
  decision_deps_undo.emplace_back(-1, -1);
  if (unsat_level < 0) {
    while (decision_level() < k) {
      Lit b = btpoint_lits[decision_level()];
      new_decision_level();
      unchecked_enqueue(b, nullptr);
    }
  }
  if (config->store_tlemmas)
    stored_tlemmas_marks.push_back(stored_tlemmas.size());
  if (ghost_filter != nullptr) ghost_filter->push_backtrack_point();
  if (preprocessor != nullptr) preprocessor->push_backtrack_point();
  if (theory_manager != nullptr) theory_manager->push_backtrack_point();
  if (unsat_level < 0) {
    new_decision_level();
    unchecked_enqueue(a, nullptr);
  }
  return v;
}

int DpllSolver::pop_backtrack_point() {
  if (btpoint_lits.empty()) throw Exception("no backtrack point to pop", true);
  const std::size_t k = btpoint_lits.size();
  const Lit a = btpoint_lits.back();
  const int v = a.var();
  // The theories take equalities between terms (interface equalities) at
  // any level, outside the activation literals' guard: one over terms of
  // this point may sit at a kept level, and its terms go with the point.
  cancel_until(theory_manager != nullptr ? 0 : k - 1);
  bool false_at_zero = false;
  if (is_false(a)) {
    if (level[v] < 1) {
      false_at_zero = true;
      cancel_until(0);
    } else {
      cancel_until(static_cast<std::size_t>(level[v] - 1));
    }
  }
  if (preprocessor != nullptr) preprocessor->pop_backtrack_point();
  remove_clauses_containing(v);
  if (preprocessor != nullptr) {
    for (std::int64_t id : btpoint_lemmas.back()) {
      auto it = lemma_handles.find(id);
      if (it == lemma_handles.end()) continue;
      if (theory_manager != nullptr) theory_manager->retract_lemma(it->second);
      lemma_handles.erase(id);
    }
    btpoint_lemmas.pop_back();
  }
  // A reason of a surviving level-0 fact may be a clause of the point.
  while (next_var() > static_cast<std::size_t>(v) + 1) {
    int w = static_cast<int>(next_var()) - 1;
    if (!is_unassigned(w)) {
      // A level-0 fact on a popped variable goes with it.
      assert(false_at_zero);
    }
    if (theory_manager != nullptr && term_of(w) != nullptr)
      theory_manager->retract_atom(term_of(w), w);
    unproxy(w);
    pop_var_checked(false_at_zero);
  }
  if (false_at_zero) {
    // Facts derived at level 0 after `a` became false may depend on the
    // popped clauses: take them back and re-derive the ones whose reasons
    // survive.
    std::vector<std::pair<Lit, Clause*>> kept;
    std::size_t pos = static_cast<std::size_t>(trail_pos[v]);
    for (std::size_t i = trail.size(); i-- > pos + 1;) {
      Lit l = trail[i];
      int w = l.var();
      if (static_cast<std::size_t>(w) < next_var() && w != v)
        kept.emplace_back(l, reason[w]);
      if (static_cast<std::size_t>(w) < next_var()) {
        set_assign(w, l_Undef);
        trail_pos[w] = -1;
        reason[w] = nullptr;
      }
    }
    set_assign(v, l_Undef);
    trail_pos[v] = -1;
    reason[v] = nullptr;
    trail.resize(pos);
    forget_scan_hints();
    preferred_head = 0;
    qhead = trail.size();
    if (theory_head > trail.size()) theory_head = trail.size();
    for (std::size_t i = kept.size(); i-- > 0;) {
      Lit l = kept[i].first;
      Clause* c = kept[i].second;
      if (!is_unassigned(l.var()) || c == nullptr) continue;
      bool unit = false;
      if (c->size() == 1) {
        unit = (*c)[0] == l;
      } else if (c->size() == 2) {
        if ((*c)[0] != l) std::swap((*c)[0], (*c)[1]);
        unit = (*c)[0] == l && is_false((*c)[1]);
      } else if ((*c)[0] == l) {
        unit = true;
        for (std::uint32_t j = 1; j < c->size() && unit; ++j)
          unit = is_false((*c)[j]);
      }
      if (unit) unchecked_enqueue(l, c);
    }
    // Facts without a surviving reason are found again by propagation.
    qhead = 0;
  } else {
    qhead = trail.size();
  }
  unproxy(v);
  if (theory_manager != nullptr && term_of(v) != nullptr)
    theory_manager->retract_atom(term_of(v), v);
  pop_var();
  if (config->pop_btpoint_reset_var_order) {
    reset_var_order();
  } else {
    order_heap.filter(
        [this](int x) { return static_cast<std::size_t>(x) < next_var(); });
  }
  order_heap.shrink_indices(next_var());
  if (preprocessor != nullptr) preprocessor->flush_model_reconstruction_stack();
  preferred.erase(std::remove_if(preferred.begin(), preferred.end(),
                                 [v](int x) { return x >= v; }),
                  preferred.end());
  if (config->store_tlemmas && !stored_tlemmas_marks.empty()) {
    std::size_t m = stored_tlemmas_marks.back();
    stored_tlemmas_marks.pop_back();
    std::size_t j = m;
    for (std::size_t i = m; i < stored_tlemmas.size(); ++i) {
      Clause* c = stored_tlemmas[i];
      if (std::find(c->begin(), c->end(), ~a) != c->end())
        release(c);
      else
        stored_tlemmas[j++] = c;
    }
    stored_tlemmas.resize(j);
  }
  btpoint_vars.erase(v);
  btpoint_clause_ids.pop_back();
  btpoint_lits.pop_back();
  if (unsat_level > static_cast<std::int32_t>(btpoint_lits.size()))
    unsat_level = -1;
  while (!decision_deps_undo.empty()) {
    auto e = decision_deps_undo.back();
    decision_deps_undo.pop_back();
    if (e.first == -1) break;
    auto it = decision_deps.find(e.first);
    if (it != decision_deps.end()) {
      it->second.erase(e.second);
      if (it->second.empty()) decision_deps.erase(e.first);
    }
  }
  if (theory_manager != nullptr) theory_manager->pop_backtrack_point();
  if (unsat_level < 0) {
    while (decision_level() < btpoint_lits.size()) {
      Lit b = btpoint_lits[decision_level()];
      new_decision_level();
      unchecked_enqueue(b, nullptr);
    }
  }
  if (ghost_filter != nullptr) ghost_filter->pop_backtrack_point();
  needs_backtrack = false;
  return v;
}

void DpllSolver::pop_var_checked(bool allow_assigned) {
  int w = static_cast<int>(next_var()) - 1;
  if (!is_unassigned(w)) {
    (void)allow_assigned;
    // Unassign a level-0 fact of a popped variable; the trail entry is
    // dropped by the level-0 clean-up of the pop.
    set_assign(w, l_Undef);
    reason[w] = nullptr;
    forget_scan_hints();
  }
  pop_var();
}

lbool DpllSolver::search_btpoints() {
  for (;;) {
    if (decision_level() >= btpoint_lits.size()) return l_Undef;
    Lit a = btpoint_lits[decision_level()];
    if (is_true(a)) {
      new_decision_level();
      continue;
    }
    if (is_unassigned(a.var())) {
      new_decision_level();
      unchecked_enqueue(a, nullptr);
      return l_True;
    }
    analyze_final(~a, final_conflict);
    build_toplevel_conflict_proof(a);
    unsat_level = static_cast<std::int32_t>(decision_level()) + 1;
    return l_False;
  }
}

void DpllSolver::get_backtrack_points(std::vector<int>& out) const {
  out.clear();
  for (Lit l : btpoint_lits) out.push_back(l.var());
}

void DpllSolver::set_decision_var_dep(int var, int dep) {
  set_decision_var(var, decision[dep] != 0);
  if (decision_deps[dep].insert(var).second)
    decision_deps_undo.emplace_back(dep, var);
}

void DpllSolver::remove_clauses_containing(int var) {
  if (log_on(4)) log(4) << "removing clauses containing: " << var;
  std::int64_t t = -1;
  if (!btpoint_lits.empty() && btpoint_lits.back().var() == var)
    t = btpoint_clause_ids.back();
  auto contains = [var](const Clause* c) {
    for (Lit l : *c)
      if (l.var() == var) return true;
    return false;
  };
  std::size_t count = 0;
  {
    std::size_t j = 0;
    for (Clause* c : pending_units)
      if (c->size() == 0 || c->id() < t || !contains(c)) pending_units[j++] = c;
    pending_units.resize(j);
  }
  std::vector<Clause*> doomed;
  auto sweep = [&](std::vector<Clause*>& list) {
    std::size_t j = 0;
    for (Clause* c : list) {
      if (c->size() == 0 || c->id() < t || !contains(c)) {
        list[j++] = c;
        continue;
      }
      if (reason[var] == c) reason[var] = nullptr;
      if (c->size() == 2) {
        for (int k = 0; k < 2; ++k) {
          Lit l = (*c)[k];
          if (reason[l.var()] == c && (proof_logging || is_true(l)) &&
              (*c)[0].var() != var)
            std::swap((*c)[0], (*c)[1]);
        }
      }
      doomed.push_back(c);
      ++count;
    }
    list.resize(j);
  };
  sweep(clauses_);
  sweep(learnts_);
  sweep(proof_clauses);
  // Many clauses leave the watch lists in one sweep, where that costs less.
  if (bulk_detach_pays(doomed)) {
    remove_clauses_in_bulk(doomed);
  } else {
    for (Clause* c : doomed) remove_clause(c, true);
  }
  if (log_on(4))
    log(4) << "removed " << count << ", clauses; clauses_ = " << clauses_.size()
           << ", learnts_ = " << learnts_.size();
}

std::size_t DpllSolver::remove_clauses(const hsh::HashSet<const Clause*>& s) {
  std::size_t j = 0, count = 0;
  for (Clause* c : clauses_) {
    bool keep = s.find(c) == s.end();
    if (!keep && c->size() > 0) {
      for (std::uint32_t k = 0; k < (c->size() == 2 ? 2u : 1u); ++k) {
        Lit l = (*c)[k];
        if (reason[l.var()] == c && (proof_logging || is_true(l))) keep = true;
      }
    }
    if (!keep && remove_clause(c, true)) {
      ++count;
    } else {
      clauses_[j++] = c;
    }
  }
  clauses_.resize(j);
  return count;
}

int DpllSolver::pop_var() {
  int v = static_cast<int>(next_var()) - 1;
  assert(v >= 0);
  preferred_head = 0;
  if (preprocessor != nullptr) preprocessor->pop_var();
  activity.pop_back();
  write_deferred_watches();
  watches[2 * v + 1].release();
  watches[2 * v].release();
  watches.pop_back();
  watches.pop_back();
  lit_values.resize(lit_values.size() - 2);
  phase.pop_back();
  polarity.pop_back();
  decision.pop_back();
  trail_pos.pop_back();
  reason.pop_back();
  level.pop_back();
  seen.pop_back();
  problem_vars.pop_back();
  if (term.size() > static_cast<std::size_t>(v)) term.resize(v);
  return v;
}

// The walk stops above the activation levels: what holds there follows from
// the activation literals and the level-0 facts alone, and adds nothing to
// the result. Explaining a theory implication there would also undo the
// theory's state back to that implication (a solver explains at the point
// it implied), while the search keeps those levels for the next check.
void DpllSolver::analyze_final(Lit p, std::vector<Lit>& out) {
  out.clear();
  if (btpoint_vars.find(p.var()) == btpoint_vars.end()) out.push_back(p);
  const std::size_t nbt = btpoint_lits.size();
  if (decision_level() <= nbt) return;
  // A theory explanation that throws leaves no mark behind.
  struct Unwind {
    std::vector<Mark>& seen;
    bool armed = true;
    ~Unwind() {
      if (armed) std::fill(seen.begin(), seen.end(), Mark::CLEAR);
    }
  } unwind{seen};
  if (level[p.var()] > static_cast<std::int32_t>(nbt))
    seen[p.var()] = Mark::SEEN;
  const std::int64_t stop = level_starts[nbt];
  for (std::int64_t i = static_cast<std::int64_t>(trail.size()) - 1; i >= stop;
       --i) {
    Lit x = trail[i];
    int v = x.var();
    if (seen[v] == Mark::CLEAR) continue;
    seen[v] = Mark::CLEAR;
    Clause* c = reason[v];
    if (c == lazy_reason) {
      for (std::int64_t k = static_cast<std::int64_t>(trail.size()) - 1; k > i;
           --k) {
        Lit y = trail[k];
        if (reason[y.var()] == lazy_reason)
          reason[y.var()] = get_theory_reason(y, true);
      }
      c = reason[v] = get_theory_reason(x, true);
    }
    if (c == nullptr) {
      if (btpoint_vars.find(v) == btpoint_vars.end()) {
        out.push_back(~x);
        if (proof_logging) create_assumption_proof(x);
      }
      continue;
    }
    if (c->size() == 2 && (*c)[0].var() != v) std::swap((*c)[0], (*c)[1]);
    for (std::uint32_t k = 1; k < c->size(); ++k) {
      int w = (*c)[k].var();
      if (level[w] > static_cast<std::int32_t>(nbt)) seen[w] = Mark::SEEN;
    }
  }
  seen[p.var()] = Mark::CLEAR;
  unwind.armed = false;
}

}  // namespace drvk
