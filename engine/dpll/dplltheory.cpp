// The half of the engine that talks to the theory manager: offering
// assigned atoms, turning theory conflicts and explanations into clauses,
// enqueuing implied literals (with reasons built lazily when the theory
// declines to explain at once) and adding theory lemmas with the backjump
// they call for. Every clause made here is tied to the backtrack point whose
// variables it uses.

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
using dpll::lit_Undef;
using dpll::LogLine;
using dpll::release;

void DpllSolver::set_theory_manager(TheoryManager* tm) {
  theory_manager = tm;
  if (ghost_filter != nullptr) ghost_filter->set_theory_manager(tm);
}

void DpllSolver::set_problem_var(int v, bool b) {
  problem_vars[v] = b;
  if (b) set_decision_var(v, true);
}

void DpllSolver::tie_to_btpoint(std::vector<Lit>& lits, bool newest) {
  if (btpoint_lits.empty()) return;
  if (newest) {
    lits.push_back(~btpoint_lits.back());
    return;
  }
  int m = 0;
  for (Lit l : lits) m = std::max(m, l.var());
  for (std::size_t i = btpoint_lits.size(); i-- > 0;) {
    if (btpoint_lits[i].var() < m) {
      lits.push_back(~btpoint_lits[i]);
      return;
    }
  }
}

void DpllSolver::check_theory(bool approx) {
  if (theory_manager == nullptr) return;
  TheoryManager* const tm = theory_manager;
  std::size_t i = theory_head;
  for (;;) {
    // Most trail literals stand for no theory atom: they are skipped on
    // locals, taken again after each assumption (which may tell new atoms).
    const Lit* const tr = trail.data();
    const std::size_t n = trail.size();
    const std::vector<bool>& non_theory = tm->non_theory_vars;
    const std::size_t known = non_theory.size();
    while (i < n) {
      const auto v = static_cast<std::uint32_t>(tr[i].var());
      // A variable is not negative: the bit's address needs no sign fix.
      if (v < known && !non_theory[std::size_t{v}]) break;
      ++i;
    }
    if (i >= n) break;
    tm->do_assume(tr[i++], true);
  }
  theory_head = trail.size();
  if (approx)
    theory_manager->check_approx();
  else
    theory_manager->check_complete();
}

// Negates a list of true literals (the theory's conflict or explanation)
// sorted newest first, dropping repeats.
static void negate_dedup(std::vector<Lit>& v, std::size_t from) {
  std::size_t j = from;
  for (std::size_t i = from; i < v.size(); ++i) {
    Lit n = ~v[i];
    if (j > from && v[j - 1] == n) continue;
    v[j++] = n;
  }
  v.resize(j);
}

Clause* DpllSolver::get_theory_conflict() {
  std::vector<Lit> v;
  theory_manager->get_conflict(v);
  // The activation literal is true, so it joins the true literals here.
  if (!btpoint_lits.empty()) {
    int m = 0;
    for (Lit l : v) m = std::max(m, l.var());
    for (std::size_t i = btpoint_lits.size(); i-- > 0;) {
      if (btpoint_lits[i].var() < m) {
        v.push_back(btpoint_lits[i]);
        break;
      }
    }
  }
  sort_theory_clause(v);
  negate_dedup(v, 0);
  Clause* c = make_clause(v, true, true);
  c->set_glue(v.empty() ? 0 : compute_glue(c->begin(), c->size()));
  if (v.size() >= 2) {
    c->retain();
    learnts_.push_back(c);
    attach_clause(*c);
    cla_bump_activity(c);
    ++learnt_theory_clauses;
  } else if (proof_logging) {
    c->retain();
    proof_clauses.push_back(c);
  }
  if (config->store_tlemmas) {
    c->retain();
    stored_tlemmas.push_back(c);
  }
  if (proof_logging) {
    c->retain();
    store_proof(c, new dpll::proof::TheoryLemma(
                       c, theory_manager->get_conflict_proof()));
  }
  ++stats.theory_conflicts;
  return c;
}

Clause* DpllSolver::get_theory_reason(Lit l, bool required) {
  std::vector<Lit> v;
  if (!theory_manager->get_explanation(l, required, v)) return nullptr;
  v.push_back(l);
  // v holds true literals, negated below: the activation literal joins them
  // unchanged, so that the clause is tied to its backtrack point.
  const std::size_t n = v.size();
  tie_to_btpoint(v, false);
  if (v.size() > n) v.back() = ~v.back();
  // The implied literal first, then the explanation newest first.
  auto it = std::find(v.begin(), v.end(), l);
  std::iter_swap(v.begin(), it);
  std::vector<Lit> rest(v.begin() + 1, v.end());
  sort_theory_clause(rest);
  std::copy(rest.begin(), rest.end(), v.begin() + 1);
  negate_dedup(v, 1);
  Clause* c = make_clause(v, true, true);
  c->set_glue(compute_glue(c->begin(), c->size()));
  learnts_.push_back(c);
  // A one-literal reason cannot be watched; it is only recorded.
  if (v.size() >= 2) {
    attach_clause(*c);
    ++learnt_theory_clauses;
  }
  cla_bump_activity(c);
  if (proof_logging) {
    c->retain();
    store_proof(c, new dpll::proof::TheoryLemma(
                       c, theory_manager->get_implied_proof(l)));
  }
  if (config->store_tlemmas) {
    c->retain();
    stored_tlemmas.push_back(c);
  }
  return c;
}

bool DpllSolver::enqueue_theory_implications() {
  if (theory_manager == nullptr || decision_level() < btpoint_lits.size())
    return false;
  Lit l = theory_manager->get_next_implied();
  if (l == lit_Undef) return false;
  bool any = false;
  while (l != lit_Undef) {
    if (is_true(l)) {
      // Already known; nothing to add.
    } else if (is_false(l)) {
      // The theory implies a literal that is false: its reason is a
      // conflict clause.
      if (implied_conflict == nullptr) {
        Clause* r = get_theory_reason(l, true);
        r->retain();
        implied_conflict = r;
      }
      any = true;
    } else {
      Clause* r = get_theory_reason(l, false);
      unchecked_enqueue(l, r != nullptr ? r : lazy_reason);
      ++stats.theory_propagations;
      any = true;
    }
    l = theory_manager->get_next_implied();
  }
  return any;
}

bool DpllSolver::pending_theory_lemmas() {
  if (theory_manager != nullptr && theory_manager->has_lemmas()) return true;
  if (allsat_hook != nullptr && allsat_hook->overrides_new_clauses())
    return allsat_hook->has_new_clauses();
  return false;
}

unsigned DpllSolver::next_theory_lemma(std::vector<Lit>& out,
                                       bool* ghost_relevant, bool* permanent) {
  if (theory_manager != nullptr && theory_manager->has_lemmas())
    return theory_manager->get_lemma(out, ghost_relevant, permanent);
  out.clear();
  if (allsat_hook != nullptr && allsat_hook->overrides_new_clauses()) {
    std::vector<TheoryLit> tl;
    allsat_hook->get_new_clause(tl);
    for (TheoryLit t : tl) {
      int var = -1;
      make_proxy(t.term(), &var);
      out.push_back(Lit(var, t.negated()));
    }
  }
  *ghost_relevant = true;
  *permanent = false;
  return 0;
}

lbool DpllSolver::add_theory_lemmas() {
  // A clause that a theory added at the level of the backtrack points and
  // that is false there made the problem unsatisfiable.
  if (unsat_level >= 0) return l_False;
  if ((theory_manager == nullptr && allsat_hook == nullptr) ||
      decision_level() < btpoint_lits.size())
    return l_Undef;
  lbool result = l_Undef;
  std::int64_t target = -1;
  std::vector<Clause*> conflicting;
  std::vector<Lit> v;
  bool fatal = false;
  while (pending_theory_lemmas()) {
    bool ghost_relevant = true, permanent = true;
    v.clear();
    unsigned h = next_theory_lemma(v, &ghost_relevant, &permanent);
    if (v.empty() && btpoint_lits.empty()) {
      // The empty lemma: unsatisfiable at level 0.
      Clause* c = make_clause(v, true, true);
      cancel_until(0);
      unsat_level = 0;
      if (proof_logging) {
        proof_clauses.push_back(c);
        c->retain();
        store_proof(
            c, h != 0 ? static_cast<proof::Proof*>(new dpll::proof::TheoryLemma(
                            c, theory_manager->get_lemma_proof(h)))
                      : new proof::AllSatNewClause(c));
        build_toplevel_conflict_proof(c);
      } else {
        release(c);
      }
      return l_False;
    }
    // A permanent lemma is handed out once: tied to the newest point, a pop
    // would take it away for good.
    tie_to_btpoint(v, ghost_relevant && ghost_filter != nullptr && !permanent);
    sort_theory_clause(v);
    Clause* c = make_clause(v, !permanent, true);
    if (h != 0) lemma_handles[c->id()] = h;
    if (log_on(3)) log(3) << "adding theory lemma: " << *c;
    if (proof_logging) {
      c->retain();
      if (h != 0)
        store_proof(c, new dpll::proof::TheoryLemma(
                           c, theory_manager->get_lemma_proof(h)));
      else
        store_proof(c, new proof::AllSatNewClause(c));
    }
    for (std::size_t i = v.size(); i-- > 0;) {
      Lit x = v[i];
      if (is_true(x) || (is_false(x) && ghost_filter != nullptr &&
                         ghost_filter->is_ghost(~x, true))) {
        std::int64_t lv = level[x.var()];
        if (!(target >= 0 && target < lv))
          target = std::max<std::int64_t>(lv - 1, 0);
        break;
      }
    }
    if (permanent) {
      clauses_.push_back(c);
      if (preprocessor != nullptr) {
        // Tag the lemma with the point whose activation literal it holds.
        for (Lit x : v)
          if (x.sign() && btpoint_vars.find(x.var()) != btpoint_vars.end() &&
              x.var() > c->tag())
            c->set_tag(x.var());
        if (h != 0 && c->tag() >= 0)
          for (std::size_t k = btpoint_lits.size(); k-- > 0;)
            if (btpoint_lits[k].var() == c->tag()) {
              btpoint_lemmas[k].push_back(c->id());
              break;
            }
        preprocessor->tell_clause(c);
      }
    } else {
      learnts_.push_back(c);
    }
    if (ghost_relevant && ghost_filter != nullptr) {
      ghost_filter->tell_clause(c);
      for (int sv : set_aside_vars) insert_var_order(sv);
      set_aside_vars.clear();
    }
    if (config->store_tlemmas) {
      c->retain();
      stored_tlemmas.push_back(c);
    }
    if (v.size() == 1) {
      if (log_on(3)) log(3) << "unit lemma, backtracking to level zero";
      pending_units.push_back(c);
      result = l_True;
      continue;
    }
    attach_clause(*c);
    if (!permanent) ++learnt_theory_clauses;
    bool first_unassigned = is_unassigned(v[0].var());
    bool others_false = true;
    for (std::size_t i = 1; i < v.size() && others_false; ++i)
      others_false = is_false(v[i]);
    if (first_unassigned && others_false) {
      if (log_on(3)) log(3) << "unit lemma, adding to pending";
      pending_units.push_back(c);
    } else if (is_false(v[0]) && others_false) {
      if (log_on(3)) log(3) << "conflict lemma!";
      conflicting.push_back(c);
      if (level[v[0].var()] == 0) {
        unsat_level = 0;
        cancel_until(0);
        build_toplevel_conflict_proof(c);
        unsat_level = 0;
        result = l_False;
        fatal = true;
        break;
      }
    }
    result = l_True;
  }
  if (!fatal && !conflicting.empty()) {
    Clause* k = conflicting[0];
    for (Clause* c : conflicting)
      if (trail_pos[(*c)[0].var()] < trail_pos[(*k)[0].var()]) k = c;
    int l1 = level[(*k)[1].var()], l0 = level[(*k)[0].var()];
    if (l1 != l0) {
      if (log_on(3)) log(3) << "backtracking to level " << l1;
      cancel_until(static_cast<std::size_t>(l1));
      unchecked_enqueue((*k)[0], k);
    } else if (l1 - 1 >= static_cast<int>(btpoint_lits.size())) {
      if (log_on(3)) log(3) << "backtracking to level " << l1 - 1;
      cancel_until(static_cast<std::size_t>(l1 - 1));
    } else {
      analyze_final((*k)[0], final_conflict);
      build_toplevel_conflict_proof(k);
      unsat_level = l1;
      return l_False;
    }
  }
  if (!fatal) {
    if (target >= 0 && target < static_cast<std::int64_t>(decision_level()))
      cancel_until(static_cast<std::size_t>(target));
    if (preprocessor != nullptr && preprocessor->reelim_first != -1) {
      if (!pending_units.empty() && !add_pending_units()) return l_False;
      cancel_until(btpoint_lits.size());
      preprocessor->mark_satisfied_clauses_as_dropped();
      preprocessor->clean_occurrences();
      if (!preprocessor->perform_reelimination()) return l_False;
      preprocessor->clean_solver_database();
      // The search left its levels (down to level 0 when units were
      // applied): it must propagate and assume the backtrack points again
      // before it decides or reports a model.
      result = l_True;
    }
  }
  std::uint64_t lim = 50 * std::max<std::uint64_t>(1000, clauses_.size() / 3);
  if (learnt_limit < lim) learnt_limit = lim;
  return result;
}

void DpllSolver::optimization_set(std::vector<opt::OptSearch*>::iterator,
                                  std::vector<opt::OptSearch*>::iterator) {
  throw Exception("unimplemented", true);
}

void DpllSolver::optimization_unset() {
  throw Exception("unimplemented", true);
}

const std::vector<Clause*>& DpllSolver::learnt_clauses() const {
  throw Exception("unimplemented", true);
}

std::uint64_t DpllSolver::get_conflicts() const {
  throw Exception("unimplemented", true);
}

}  // namespace drvk
