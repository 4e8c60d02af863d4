// The simplification work of the SAT-level preprocessor: bounded variable
// elimination by clause distribution (a variable goes when its
// non-tautological resolvents are no more than its clauses plus the grow
// limit), backward subsumption and self-subsuming strengthening from a
// queue of candidate subsumers, and re-elimination of variables that
// reappear in new clauses. Clauses of newer backtrack points only set older
// clauses aside; they never delete or shorten them.

#include <algorithm>
#include <cassert>
#include <ctime>

#include "engine/dpll/dpllpreprocessor.h"
#include "engine/dpll/dpllsolver.h"

namespace drvk {

using dpll::Clause;
using dpll::CLAUSE_ACTIVE;
using dpll::CLAUSE_DROPPED;
using dpll::CLAUSE_IGNORED;
using dpll::CLAUSE_INACTIVE;
using dpll::CLAUSE_LOCKED;
using dpll::Lit;
using dpll::lit_Undef;
using dpll::LogLine;
using dpll::release;

// Shrinks the clause set between searches and keeps enough to reverse it. A round applies pending
// shortened clauses, runs subsumption, repairs eliminations whose variables came back, and on some
// checks works through the elimination heap. Eliminating a variable moves its clauses to saved_pos
// and saved_neg and records a step; re-elimination later extends that step with new resolvents or
// undoes it. Clauses shortened to something that belongs at a lower level wait in two pending
// lists until the solver has gone back to level 0 and replayed the backtrack points. In most
// methods false means a conflict and is passed up.
static double cpu_seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

bool DpllPreprocessor::boolean_preprocessing() {
  // Runs only when the open levels are exactly the backtrack points: add_pending_shortend_clauses
  // goes back to level 0 and replays just btpoint_lits, so search decisions above them would be
  // lost.
  if (solver.btpoint_lits.size() != solver.decision_level()) return true;
  if (solver.log_on(2))
    solver.log(2) << "starting preprocessing with " << elim_heap.size()
                  << " candidates";
  double t0 = cpu_seconds();
  top_conflict = false;
  bool ok = boolean_preprocessing_loop();
  clean_solver_database();
  clean_learnt_clauses(solver.learnts_);
  double t1 = cpu_seconds();
  if ((n_eliminated != 0 || n_subsumed != 0 || n_strengthened != 0 ||
       n_removed != 0) &&
      solver.stats.checks %
              static_cast<std::uint64_t>(config->elimination_phase) ==
          0)
    print_stats(t1 - t0, !ok);
  // With elimination_recent_vars_only, the next round skips variables below this mark: after a
  // round with 100 variables, 99 is skipped and 100 is a candidate.
  preprocessed_vars = static_cast<std::int32_t>(solver.next_var());
  return ok;
}

bool DpllPreprocessor::boolean_preprocessing_loop() {
  if (solver.pending_theory_lemmas()) return true;
  if (!add_pending_shortend_clauses()) return false;
  occurs.clean_all();
  reset_elimination_stats();
  // Re-elimination runs even on checks that skip the full elimination below, because new clauses
  // may mention variables that are already eliminated.
  if (!backward_subsumption_check() || !perform_reelimination()) return false;
  // Full elimination runs on checks divisible by elimination_phase, which must not be 0. With a
  // phase of 5, check 10 goes on and check 11 stops here.
  if (solver.stats.checks %
          static_cast<std::uint64_t>(config->elimination_phase) !=
      0)
    return true;
  // Repeats until nothing is left to do: an emptied heap is followed by gathering the touched
  // clauses, and if that queues new subsumers the whole pass starts again.
  for (;;) {
    if (!backward_subsumption_check()) return false;
    while (!elim_heap.empty()) {
      if (!backward_subsumption_check()) return false;
      int v = elim_heap.remove_min();
      // Heap entries can be stale, since a variable may have been assigned, frozen or eliminated
      // after it was inserted. The range test comes first because the tests after it index by v.
      if (static_cast<std::size_t>(v) >= solver.next_var() ||
          has_been_eliminated(v) || !unassigned(v) || frozen[v] ||
          elim_tried[v] || is_pending_unit_clause(v) ||
          (config->elimination_recent_vars_only && v < preprocessed_vars))
        continue;
      if (!eliminate(v)) return false;
    }
    if (!subsumption_queue.empty()) continue;
    gather_touched_clauses();
    if (subsumption_queue.empty()) break;
  }
  solver.order_heap.filter(DpllSolver::VarFilter{&solver});
  return true;
}

bool DpllPreprocessor::backward_subsumption_check() {
  // Walks by index and rereads the size, because strenghten_clause queues the clause it shortens
  // while this loop is running.
  for (std::size_t qi = 0; qi < subsumption_queue.size(); ++qi) {
    Clause* c = subsumption_queue[qi];
    // The queue's reference is dropped once the check of c is done.
    if (c->state() != CLAUSE_ACTIVE) {
      release(c);
      continue;
    }
    // Picks the variable of c with the fewest active occurrences. A clause that contains c, or c
    // with one literal flipped, is listed under any variable of c, so the cheapest one will do.
    int v = (*c)[0].var();
    for (Lit l : *c)
      if (get_number_of_active_occurences(l.var()) <
          get_number_of_active_occurences(v))
        v = l.var();
    occurs.clean(2 * v + 1);
    occurs.clean(2 * v);
    // The tag names the backtrack point c depends on; a negative tag means none and gives level 0.
    // Literals of the tag variable, and those false at or below its level, are passed over in the
    // match, as they add nothing while that point is open.
    const int tc = c->tag();
    const int tl = tc >= 0 ? level_of_var(tc) : 0;
    for (int code : {2 * v + 1, 2 * v}) {
      auto& list = occurs[code];
      for (std::uint64_t pos = 0; pos < list.size();) {
        Clause* d = list[pos];
        if ((clause_size_limit != 0 &&
             static_cast<std::int64_t>(d->size()) >= subsumption_size_limit) ||
            d->state() != CLAUSE_ACTIVE || d == c || solver.locked(*d)) {
          ++pos;
          continue;
        }
        if (d->size() < c->size() ||
            static_cast<std::int64_t>(d->size()) > subsumption_size_limit ||
            d->size() == 1) {
          ++n_half_checks;
          ++pos;
          continue;
        }
        ++n_full_checks;
        const int td = d->tag();
        Lit strengthen = lit_Undef;
        bool ok = true;
        for (Lit p : *c) {
          if (p.var() == tc) continue;
          if (value_false(p) && level_of_var(p.var()) <= tl) continue;
          bool found = false;
          for (Lit q : *d) {
            // One flipped literal is accepted, and only if c is no newer than d, since shortening
            // d is permanent. With c = (a b) and d = (~a b x), a matches ~a and sets strengthen, b
            // matches b, and d becomes (b x). A second flipped literal finds no match and ends the
            // attempt.
            if (strengthen == lit_Undef && ~q == p && tc <= td) {
              strengthen = p;
              found = true;
              break;
            }
            if (q == p) {
              found = true;
              break;
            }
          }
          if (!found) {
            ok = false;
            break;
          }
        }
        if (!ok) {
          ++pos;
          continue;
        }
        if (tc > td) {
          // d is redundant only while c's backtrack point is open.
          make_active_clause_ignored(
              d, static_cast<int>(solver.decision_level()), false);
          ++pos;
        } else if (strengthen == lit_Undef) {
          ++n_subsumed;
          make_active_clause_dropped(d, false);
          ++pos;
        } else {
          ++n_strengthened;
          if (!strenghten_clause(d, ~strengthen)) {
            release(c);
            // Entries before qi have already been released, so only the rest of the queue still
            // holds references to give back.
            for (std::size_t k = qi + 1; k < subsumption_queue.size(); ++k)
              release(subsumption_queue[k]);
            subsumption_queue.clear();
            return false;
          }
          // If the removed literal was on v, strenghten_clause has taken d out of the very list
          // walked here and the next clause has moved into pos; advancing would skip it.
          if (strengthen.var() != v) ++pos;
        }
      }
    }
    release(c);
  }
  subsumption_queue.clear();
  // Shortened clauses may have left pending units. They are applied before satisfied clauses are
  // marked, so that the new assignments count.
  if (!add_pending_shortend_clauses()) return false;
  mark_satisfied_clauses_as_dropped();
  return true;
}

// Removes l from d, which must contain it, as the search for its position has no bound. A false
// result means a conflict.
bool DpllPreprocessor::strenghten_clause(Clause* d, Lit l) {
  if (solver.locked(*d) && solver.reason[l.var()] == d) return false;
  add_to_subsumption_queue(*d);
  // Detach while the old literals are in place, because the watches belong to positions 0 and 1
  // and the removal may shift them. Units are not attached.
  if (d->size() >= 2) solver.detach_clause(*d);
  std::uint32_t at = 0;
  while ((*d)[at] != l) ++at;
  d->remove_lit_at(at);
  d->compute_signature(d->tag());
  auto& list = occurs[l.code()];
  for (std::uint64_t k = 0; k < list.size(); ++k) {
    if (list[k] == d) {
      // Closes the gap so that the list keeps its order, then gives up the reference the list
      // held.
      for (std::uint64_t m = k + 1; m < list.size(); ++m) list[m - 1] = list[m];
      list.pop_back();
      release(d);
      break;
    }
  }
  --n_occ[l.code()];
  update_elim_heap(l.var());
  elim_tried[l.var()] = false;
  if (d->size() == 1) {
    Lit u = (*d)[0];
    // A unit has to hold at level 0, so while levels are open it waits for
    // add_pending_shortend_clauses.
    if (solver.decision_level() > 0) {
      if (is_bt_point(u.var())) return false;
      pending_unit_clauses.push_back(d);
      return true;
    }
    if (unassigned(u.var())) {
      solver.unchecked_enqueue(u, d);
      return solver.propagate_ok();
    }
    return value_true(u);
  }
  std::vector<Lit> lits(d->begin(), d->end());
  solver.sort_theory_clause(lits);
  std::copy(lits.begin(), lits.end(), d->begin());
  solver.attach_clause(*d);
  // Here d implies its first literal at the level of its second. At decision level 2, a second
  // literal set at level 2 allows enqueuing now; one set at level 1 or 0 means the implication
  // belongs further down and has to wait.
  if (is_pending(*d)) {
    int lv = level_of_var((*d)[1].var());
    if (lv == static_cast<int>(solver.decision_level())) {
      solver.unchecked_enqueue((*d)[0], d);
      return solver.propagate_ok();
    }
    if (lv == 0)
      pending_unit_clauses.push_back(d);
    else
      pending_shortend_clauses.push_back(d);
  }
  return true;
}

// Only the unit list is enqueued by hand. Clauses in the other list are already attached, so
// propagation during the replay finds their implications.
bool DpllPreprocessor::add_pending_shortend_clauses() {
  if (pending_unit_clauses.empty() && pending_shortend_clauses.empty())
    return true;
  solver.cancel_until(0);
  for (Clause* c : pending_unit_clauses) {
    if (c->state() != CLAUSE_ACTIVE) continue;
    bool sat = false;
    Lit u = lit_Undef;
    // Values are looked up afresh, because units enqueued earlier in this loop count. With u and
    // ~u both pending, the second has no unassigned or true literal left and is a conflict at
    // level 0.
    for (Lit l : *c) {
      if (value_true(l)) sat = true;
      if (unassigned(l.var())) u = l;
    }
    if (sat) continue;
    if (u == lit_Undef) return !(top_conflict = true);
    // Put the implied literal first, as a reason clause has it.
    for (std::uint32_t k = 0; k < c->size(); ++k)
      if ((*c)[k] == u && k != 0) {
        // Swapping positions 0 and 1 keeps the same two watched literals. Bringing in a literal
        // from further back changes the pair, so that case must detach first and attach again.
        if (c->size() >= 2 && k == 1) {
          std::swap((*c)[0], (*c)[1]);
        } else if (c->size() >= 2) {
          solver.detach_clause(*c);
          std::swap((*c)[0], (*c)[k]);
          solver.attach_clause(*c);
        }
        break;
      }
    solver.unchecked_enqueue(u, c);
  }
  if (!solver.propagate_ok()) return !(top_conflict = true);
  // Opens one level per backtrack point, in order, so that the level count matches btpoint_lits
  // again. A failure here depends on those points and leaves top_conflict alone.
  for (Lit a : solver.btpoint_lits) {
    if (!unassigned(a.var())) return false;
    solver.new_decision_level();
    solver.unchecked_enqueue(a, nullptr);
    if (!solver.propagate_ok()) return false;
  }
  pending_unit_clauses.clear();
  pending_shortend_clauses.clear();
  return true;
}

// Computes the resolvent's size without building it; false means a tautology, and size is then of
// no use. For (v x y) and (~v y z w) it starts at 4 - 1 = 3, adds 1 for x and nothing for the
// shared y, giving 4.
bool DpllPreprocessor::test_merge(const Clause& a, const Clause& b, int v,
                                  std::uint64_t& size) const {
  const Clause& s = a.size() < b.size() ? a : b;
  const Clause& g = a.size() < b.size() ? b : a;
  size = g.size() - 1;
  for (Lit p : s) {
    if (p.var() == v) continue;
    bool has_var = false;
    for (Lit q : g) {
      if (q.var() != p.var()) continue;
      has_var = true;
      if (q == ~p) return false;
    }
    if (!has_var) ++size;
  }
  return true;
}

// Returns 4 for a tautology, with out only partly filled, 2 if a literal is already true, and 0
// otherwise. Callers hand 0 or 2 to make_resolvent as the clause state.
int DpllPreprocessor::merge(const Clause& a, const Clause& b, int v,
                            std::vector<Lit>& out) const {
  out.clear();
  const Clause& s = a.size() < b.size() ? a : b;
  const Clause& g = a.size() < b.size() ? b : a;
  for (Lit p : s) {
    if (p.var() == v) continue;
    bool skip = false;
    for (Lit q : g) {
      if (q == ~p) return 4;
      if (q == p) skip = true;
    }
    if (!skip) out.push_back(p);
  }
  for (Lit q : g)
    if (q.var() != v) out.push_back(q);
  for (Lit l : out)
    if (value_true(l)) return 2;
  return 0;
}

Clause* DpllPreprocessor::make_resolvent(const std::vector<Lit>& lits,
                                         int state, const Clause& a,
                                         const Clause& b) {
  Clause* r = solver.make_clause(lits, false, false);
  // A resolvent holds only while both parents do, so it takes the newer tag: parents tagged -1 and
  // 7 give 7. The tag goes in before the signature, which is computed from it.
  int tag = std::max(a.tag(), b.tag());
  r->set_tag(tag);
  r->compute_signature(tag);
  r->set_state(static_cast<dpll::ClauseState>(state));
  return r;
}

void DpllPreprocessor::add_resolvant(Clause* r) {
  if (r->size() == 1) {
    // A unit holds at level 0; the engine applies it there.
    solver.clauses_.push_back(r);
    solver.pending_units.push_back(r);
    add_to_occurence_and_update_following_clause_addition(r);
    return;
  }
  // An ignored resolvent stays out of the problem and the occurrence lists, and is kept with the
  // newest level's clauses.
  if (r->state() == CLAUSE_IGNORED) {
    level_clauses.back().push_back(r);
    return;
  }
  add_clause_to_problem(r);
  add_to_occurence_and_update_following_clause_addition(r);
}

// Reorders v if it is in the heap, and otherwise inserts it only while it is still a candidate.
void DpllPreprocessor::update_elim_heap(int v) {
  if (elim_heap.in_heap(v)) {
    elim_heap.update(v);
  } else if (!frozen[v] && !has_been_eliminated(v) && unassigned(v) &&
             !elim_tried[v]) {
    elim_heap.update(v);
  }
}

// Returns true also when v is kept because elimination would not pay. elim_tried then bars another
// attempt until strenghten_clause shortens a clause containing v.
bool DpllPreprocessor::eliminate(int v) {
  ++n_elim_calls;
  if (n_occ[2 * v + 1] > 20 && n_occ[2 * v] > 20) {
    elim_tried[v] = true;
    return true;
  }
  occurs.clean(2 * v);
  occurs.clean(2 * v + 1);
  const std::int64_t occ = get_number_of_active_occurences(v);
  auto& pos = occurs[2 * v];
  auto& neg = occurs[2 * v + 1];
  std::int64_t count = 0;
  for (Clause* a : pos) {
    for (Clause* b : neg) {
      std::uint64_t size = 0;
      if (!test_merge(*a, *b, v, size)) continue;
      ++count;
      // Counting stops at the first excess, before anything has been changed. With 2 positive and
      // 3 negative clauses and a grow limit of 0, five resolvents are accepted and a sixth gives
      // up.
      if (count > occ + elimination_grow_limit ||
          (clause_size_limit != 0 &&
           static_cast<std::int64_t>(size) > clause_size_limit)) {
        elim_tried[v] = true;
        return true;
      }
    }
  }
  ++n_eliminated;
  auto* step = new VariableEliminationStep(this, v);
  elimination_queue.push_back(step);
  model_reconstruction_stack.push_back(step);
  bool noted = false;
  std::vector<Lit> out;
  // Copy the lists: adding resolvents may grow other occurrence lists.
  std::vector<Clause*> pcs(pos.begin(), pos.end());
  std::vector<Clause*> ncs(neg.begin(), neg.end());
  for (Clause* a : pcs) {
    for (Clause* b : ncs) {
      int m = merge(*a, *b, v, out);
      if (m == 4) continue;
      Clause* r = make_resolvent(out, m, *a, *b);
      bool all_false = true;
      for (Lit l : *r)
        if (!value_false(l)) all_false = false;
      // A resolvent false under the current assignment is a conflict, but it is reported only
      // after the parents have been saved and the step indexed.
      if (all_false) noted = true;
      // This reference belongs to the step's list and is released in undo_step.
      r->retain();
      step->resolvents.push_back(r);
      add_resolvant(r);
    }
  }
  for (Clause* c : ncs) {
    make_active_clause_inactive(c, true);
    saved_neg[v].push_back(c);
  }
  for (Clause* c : pcs) {
    make_active_clause_inactive(c, true);
    saved_pos[v].push_back(c);
  }
  occurs[2 * v].clear();
  occurs[2 * v + 1].clear();
  elim_index[v] = static_cast<std::uint32_t>(elimination_queue.size() - 1);
  if (noted) return false;
  solver.set_decision_var(v, false);
  return true;
}

static constexpr std::size_t NO_STEP = ~std::size_t{0};

bool DpllPreprocessor::perform_reelimination() {
  if (reelim_first == -1) return true;
  if (!solver.pending_units.empty() && !solver.add_pending_units())
    return false;
  // Tested again because applying the pending units may have changed the range.
  if (reelim_first == -1) return true;
  n_reelim_calls = n_not_reappeared = n_reeliminated = n_not_reeliminated = 0;
  const std::uint32_t start = elim_index[reelim_first];
  if (solver.log_on(2))
    solver.log(2) << "starting an elimination at step " << start;
  bool unsat = false;
  std::size_t stopped = start;
  // The range is worked off step by step. Clauses that a step gives back
  // to the problem, and its new resolvents, make further variables
  // reappear: a later step widens the range, an earlier one (or the step
  // itself) is visited in one more pass, so that no active clause is left
  // on an eliminated variable. Such passes undo the steps that reappeared,
  // which bounds their number.
  std::size_t from = start;
  std::size_t last = elim_index[reelim_last];
  // If the range is steps 3 to 5 and step 4 brings back the variable of step 8, this pass runs on
  // to 8; if it brings back that of step 2, another pass starts from 2.
  for (bool again = false; from != NO_STEP; again = true) {
    std::size_t revisit = NO_STEP;
    reelim_first = reelim_last = -1;
    for (std::size_t i = from; i < elimination_queue.size() && i <= last;
         ++i) {
      stopped = i;
      VariableEliminationStep* s = elimination_queue[i];
      if (!s->active) continue;
      int v = s->var;
      // A frozen variable (an assumption or an important variable) must be
      // visible to the search again.
      bool force = !unassigned(v) || is_pending_unit_clause(v) ||
                   !config->try_reelimination || frozen[v] ||
                   (again && get_number_of_active_occurences(v) != 0);
      bool u = false;
      // A false result may merely mean that the step was undone; only u reports a conflict.
      if (!reeliminate(*s, force, u)) unsat = unsat || u;
      if (reelim_first == -1) continue;
      if (elim_index[reelim_first] <= i)
        revisit = std::min<std::size_t>(revisit, elim_index[reelim_first]);
      last = std::max<std::size_t>(last, elim_index[reelim_last]);
      reelim_first = reelim_last = -1;
    }
    from = revisit;
  }
  if (solver.log_on(2)) {
    solver.log(2) << "stopped @ elimination step " << stopped << " / "
                  << elimination_queue.size();
    solver.log(2) << "rewrite trail size: " << elimination_queue.size();
    solver.log(2) << "reliminate calls made: " << n_reelim_calls;
    solver.log(2) << "did not reappear: " << n_not_reappeared;
    solver.log(2) << "reeliminated: " << n_reeliminated;
    solver.log(2) << "not_reeliminated: " << n_not_reeliminated;
    solver.log(2) << "UNSAT: " << (unsat ? 1 : 0);
  }
  // The pending clauses are applied before unsat is tested, so the backtrack points are replayed
  // in either case.
  if (!add_pending_shortend_clauses() || unsat) return false;
  if (!solver.propagate_ok()) return false;
  return backward_subsumption_check();
}

bool DpllPreprocessor::reeliminate(VariableEliminationStep& step, bool force,
                                   bool& unsat) {
  const int v = step.var;
  if (n_occ[2 * v] + n_occ[2 * v + 1] == 0 && !force) {
    ++n_not_reappeared;
    return true;
  }
  ++n_reelim_calls;
  occurs.clean(2 * v);
  occurs.clean(2 * v + 1);
  auto& pos = occurs[2 * v];
  auto& neg = occurs[2 * v + 1];
  // Collects only pairs with at least one new clause, as saved pairs were resolved earlier. With 2
  // positive and 3 negative saved clauses and 1 new positive one, that makes 3 pairs.
  std::vector<std::pair<Clause*, Clause*>> pairs;
  for (Clause* a : pos)
    for (Clause* b : neg) pairs.emplace_back(a, b);
  for (Clause* a : saved_neg[v])
    for (Clause* b : pos) pairs.emplace_back(a, b);
  for (Clause* a : saved_pos[v])
    for (Clause* b : neg) pairs.emplace_back(a, b);
  if (!force) {
    // The limit covers the variable as a whole, so the step's existing resolvents count too. With
    // 4 of them, 6 clauses in total and a grow limit of 0, the third new resolvent makes 7 and
    // forces an undo.
    std::int64_t count = static_cast<std::int64_t>(step.resolvents.size());
    const std::int64_t total = static_cast<std::int64_t>(
        saved_pos[v].size() + saved_neg[v].size() + pos.size() + neg.size());
    for (auto& pr : pairs) {
      std::uint64_t size = 0;
      if (!test_merge(*pr.first, *pr.second, v, size)) continue;
      ++count;
      if (count > total + elimination_grow_limit ||
          (clause_size_limit != 0 &&
           static_cast<std::int64_t>(size) > clause_size_limit)) {
        force = true;
        break;
      }
    }
  }
  if (force) {
    undo_step(step, unsat);
    return false;
  }
  std::vector<Lit> out;
  for (auto& pr : pairs) {
    int m = merge(*pr.first, *pr.second, v, out);
    if (m == 4) continue;
    Clause* r = make_resolvent(out, m, *pr.first, *pr.second);
    r->retain();
    step.resolvents.push_back(r);
    add_resolvant(r);
  }
  ++n_reeliminated;
  // New clauses join the saved ones only after resolving, and from copies, since the pairs were
  // built from the live lists.
  std::vector<Clause*> pcs(pos.begin(), pos.end());
  std::vector<Clause*> ncs(neg.begin(), neg.end());
  for (Clause* c : pcs) {
    make_active_clause_inactive(c, true);
    saved_pos[v].push_back(c);
  }
  for (Clause* c : ncs) {
    make_active_clause_inactive(c, true);
    saved_neg[v].push_back(c);
  }
  if (!solver.pending_units.empty()) solver.add_pending_units();
  occurs[2 * v].clear();
  occurs[2 * v + 1].clear();
  return true;
}

void DpllPreprocessor::undo_step(VariableEliminationStep& step, bool& unsat) {
  const int v = step.var;
  // Cleared first, so that v no longer has a step when its clauses come back.
  elim_index[v] = NOT_ELIMINATED;
  // The call stands left of ||, so the clauses are returned even if unsat is already set.
  unsat = return_saved_clauses(v) || unsat;
  step.active = false;
  // The variable is searched on again.
  solver.set_decision_var(v, true);
  solver.insert_var_order(v);
  // The returned clauses imply these resolvents, so they can be dropped. Locked ones serve as
  // reasons and stay, but the step's reference is released either way.
  for (Clause* r : step.resolvents) {
    if ((!r->has_extension() || r->state() == CLAUSE_ACTIVE) &&
        !solver.locked(*r) && r->size() >= 1)
      make_active_clause_dropped(r, false);
    release(r);
  }
  step.resolvents.clear();
  elim_tried[v] = true;
  elim_heap.update(v);
  ++n_not_reeliminated;
}

// Here true is the bad result: a clause made active again is in conflict, which undo_step adds to
// unsat.
bool DpllPreprocessor::return_saved_clauses(int v) {
  bool any_false = false;
  for (auto* list : {&saved_neg[v], &saved_pos[v]}) {
    for (Clause* c : *list) {
      int level = 0;
      Lit unit = lit_Undef;
      switch (check_satsified(*c, level, unit)) {
        case SAT_IGNORED:
        case SAT_LOCKED:
          // The level is capped at the last entry of level_clauses: with 3 entries, level 5
          // becomes 2.
          make_inactive_clause_ignored(
              c,
              std::min<int>(level, static_cast<int>(level_clauses.size()) - 1));
          break;
        case SAT_DROPPED:
          make_inactive_clause_dropped(c);
          break;
        default:
          if (make_inactive_clause_active(c)) any_false = true;
          break;
      }
    }
    list->clear();
  }
  return any_false;
}

}  // namespace drvk
