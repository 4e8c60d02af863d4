// Clause states, occurrence lists and the bookkeeping of the SAT-level
// preprocessor.
//
// One clause may sit in several lists at once (the engine's problem list,
// one occurrence list per literal, the subsumption queue, a saved list of
// an eliminated variable, a level list of clauses set aside, the resolvents
// of an elimination step); each list holds one reference. Deleting a clause
// only changes its state and marks the occurrence lists of its literals
// dirty; the lists are compacted later in one pass.

#include "engine/dpll/dpllpreprocessor.h"

#include <algorithm>
#include <cassert>
#include <iomanip>
#include <unordered_set>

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

// A step owns one reference to each of its resolvents, so deleting the step gives them up.
DpllPreprocessor::VariableEliminationStep::~VariableEliminationStep() {
  for (Clause* c : resolvents) release(c);
}

DpllPreprocessor::DpllPreprocessor(Config* cfg, DpllSolver& s)
    : config(cfg),
      solver(s),
      occurs(OccursDeleted{}),
      elim_heap(ElimLt{&n_occ}),
      elimination_grow_limit(cfg->elimination_grow_limit),
      clause_size_limit(cfg->clause_size_limit),
      subsumption_size_limit(cfg->subsumption_size_limit) {
  // The base list serves the state without backtrack points. There is thus one list more than
  // there are open points, and back() stays valid after the last pop.
  level_clauses.emplace_back();
}

// Gives back one reference per list entry. The pending lists are left out because clauses enter
// them without a retain, and the steps are deleted through the reconstruction stack alone, since
// elimination_queue points at the same objects.
DpllPreprocessor::~DpllPreprocessor() {
  for (Clause* c : subsumption_queue) release(c);
  for (std::size_t i = 0; i < occurs.size(); ++i)
    for (Clause* c : occurs[static_cast<int>(i)]) release(c);
  for (auto& l : saved_pos)
    for (Clause* c : l) release(c);
  for (auto& l : saved_neg)
    for (Clause* c : l) release(c);
  for (auto& l : level_clauses)
    for (Clause* c : l) release(c);
  for (RewriteStep* s : model_reconstruction_stack) delete s;
}

bool DpllPreprocessor::value_true(Lit l) const { return solver.is_true(l); }
bool DpllPreprocessor::value_false(Lit l) const { return solver.is_false(l); }
bool DpllPreprocessor::unassigned(int v) const {
  return solver.is_unassigned(v);
}
int DpllPreprocessor::level_of_var(int v) const { return solver.level[v]; }

bool DpllPreprocessor::is_bt_point(int v) const {
  return solver.btpoint_vars.find(v) != solver.btpoint_vars.end();
}

// Grows every per-variable array together, so a variable's number is its index in all of them.
// Literal codes are 2v and 2v + 1: variable 3 uses 6 and 7. The heap update comes last because its
// ordering reads the two counters.
void DpllPreprocessor::new_var() {
  int v = static_cast<int>(frozen.size());
  frozen.push_back(false);
  elim_tried.push_back(false);
  touched.push_back(false);
  occurs.init(2 * v + 1);
  n_occ.push_back(0);
  n_occ.push_back(0);
  saved_neg.emplace_back();
  saved_pos.emplace_back();
  elim_index.push_back(NOT_ELIMINATED);
  update_elim_heap(v);
}

// Undoes new_var for the highest variable only. The odd code is removed before the even one
// because the occurrence lists shrink from the end.
void DpllPreprocessor::pop_var() {
  int v = static_cast<int>(frozen.size()) - 1;
  if (elim_heap.in_heap(v)) {
    // Take v out of the candidates before its counters go.
    n_occ[2 * v] = n_occ[2 * v + 1] = 0;
    elim_heap.filter([v](int x) { return x != v; });
  }
  occurs.clean_all();
  occurs.clean(2 * v + 1);
  for (Clause* c : occurs[2 * v + 1]) release(c);
  occurs[2 * v + 1].clear();
  occurs.pop_back();
  occurs.clean(2 * v);
  for (Clause* c : occurs[2 * v]) release(c);
  occurs[2 * v].clear();
  occurs.pop_back();
  n_occ.pop_back();
  n_occ.pop_back();
  elim_heap.shrink_indices(static_cast<std::uint64_t>(v));
  touched.pop_back();
  frozen.pop_back();
  elim_tried.pop_back();
  for (Clause* c : saved_neg.back()) release(c);
  for (Clause* c : saved_pos.back()) release(c);
  saved_neg.pop_back();
  saved_pos.pop_back();
  // The step is only marked inactive, as the queue and the reconstruction stack still point at it.
  // flush_model_reconstruction_stack frees it later.
  if (elim_index[v] != NOT_ELIMINATED)
    elimination_queue[elim_index[v]]->active = false;
  elim_index.pop_back();
  preprocessed_vars = v;
  if (reelim_first >= v || reelim_last >= v) reelim_first = reelim_last = -1;
}

// The range is ordered by queue position, not by variable number. If variables 9, 7 and 4 sit at
// positions 3, 2 and 5 and reappear in that order, reelim_first ends as 7 and reelim_last as 4.
void DpllPreprocessor::mark_reappearing(int v) {
  if (!has_been_eliminated(v)) return;
  if (reelim_first == -1 || elim_index[reelim_first] > elim_index[v])
    reelim_first = v;
  if (reelim_last == -1 || elim_index[reelim_last] < elim_index[v])
    reelim_last = v;
}

void DpllPreprocessor::tell_clause(Clause* c) {
  if (c->learnt()) return;
  c->set_state(CLAUSE_ACTIVE);
  add_to_occurence_and_update_following_clause_addition(c);
}

// The counters are lowered only if the clause was still active. A clause that left that state
// earlier has been subtracted already, and a second subtraction would wrap the unsigned counters.
void DpllPreprocessor::retract_clause(Clause* c) {
  if (!c->has_extension()) return;
  bool was_active = c->state() == CLAUSE_ACTIVE;
  c->set_state(CLAUSE_DROPPED);
  if (was_active) updates_occurence_stats_following_clause_removal(c);
}

void DpllPreprocessor::add_to_subsumption_queue(Clause& c) {
  if (clause_size_limit != 0 &&
      static_cast<std::int64_t>(c.size()) >= subsumption_size_limit)
    return;
  // The queue takes its own reference, so a clause dropped while it waits can still be inspected
  // when its turn comes.
  c.retain();
  subsumption_queue.push_back(&c);
}

// Takes one reference per literal for the occurrence lists and returns that number. A literal on
// an eliminated variable also widens the range to be re-examined.
std::uint32_t
DpllPreprocessor::add_to_occurence_and_update_following_clause_addition(
    Clause* c) {
  add_to_subsumption_queue(*c);
  for (Lit p : *c) {
    c->retain();
    occurs[p.code()].push_back(c);
    ++n_occ[p.code()];
    touched[p.var()] = true;
    mark_reappearing(p.var());
    update_elim_heap(p.var());
  }
  return c->size();
}

// The counters are corrected at once, while the list entries stay until a cleaning pass. That pass
// filters by state, so callers set the new state first. Clearing elim_tried lets the variables be
// tried again, since fewer occurrences can make an elimination affordable.
void DpllPreprocessor::updates_occurence_stats_following_clause_removal(
    Clause* c) {
  ++n_removed;
  for (Lit p : *c) {
    --n_occ[p.code()];
    update_elim_heap(p.var());
    occurs.smudge(p.code());
    elim_tried[p.var()] = false;
  }
}

// Classifies a clause by the lowest level on which one of its literals is true; without a true
// literal, level stays one above the decision level. unit is set only when exactly one literal is
// open and none is true, so a clause with all literals false gives lit_Undef.
int DpllPreprocessor::check_satsified(const Clause& c, int& level,
                                      Lit& unit) const {
  level = static_cast<int>(solver.decision_level()) + 1;
  int tag_level = 0;
  if (c.has_extension() && c.tag() >= 0) tag_level = level_of_var(c.tag());
  int n_unassigned = 0, n_true = 0, n_false = 0;
  Lit remembered = lit_Undef;
  for (std::uint32_t i = 0; i < c.size(); ++i) {
    Lit l = c[i];
    for (std::uint32_t k = i + 1; k < c.size(); ++k)
      if (c[k].var() == l.var()) {
        unit = lit_Undef;
        return SAT_DROPPED;
      }
    if (unassigned(l.var())) {
      ++n_unassigned;
      remembered = l;
    } else if (value_true(l)) {
      ++n_true;
      level = std::min(level, level_of_var(l.var()));
    } else {
      ++n_false;
    }
  }
  unit = (n_unassigned == 1 && n_true == 0) ? remembered : lit_Undef;
  (void)n_false;
  if (n_true == 0) return NOT_SATISFIED;
  if (solver.locked(c)) return SAT_LOCKED;
  // The tag level is that of the clause's own backtrack point. With tag level 1, a literal true at
  // level 3 can be undone while the clause lives on, so it is set aside; one true at level 1 lasts
  // as long as the clause, which can be dropped.
  if (level > tag_level) return SAT_IGNORED;
  return SAT_DROPPED;
}

// Pending means one open literal with all others false. A clause with extension words counts only
// while active, so a caller has to set that state before asking.
bool DpllPreprocessor::is_pending(const Clause& c) const {
  if (c.has_extension() && c.state() != CLAUSE_ACTIVE) return false;
  if (c.size() == 0) return false;
  int n_unassigned = 0;
  for (Lit l : c) {
    if (unassigned(l.var()))
      ++n_unassigned;
    else if (!value_false(l))
      return false;
  }
  return n_unassigned == 1;
}

bool DpllPreprocessor::is_pending_unit_clause(int v) const {
  // Looks at the first literal only, relying on a pending unit clause having its open literal in
  // front.
  for (const Clause* c : pending_unit_clauses)
    if (c->size() > 0 && (*c)[0].var() == v) return true;
  return false;
}

// Expects the clause to be active already and takes over the caller's reference for the problem
// list. The literals are reordered in place before attaching, because the watches belong to the
// first two positions.
void DpllPreprocessor::add_clause_to_problem(Clause* c) {
  std::vector<Lit> lits(c->begin(), c->end());
  solver.sort_theory_clause(lits);
  std::copy(lits.begin(), lits.end(), c->begin());
  if (is_pending(*c)) {
    // A second literal fixed at level 0 makes the clause a lasting unit. If it was falsified at
    // level 3, say, the clause is only shortened for now and goes to the other list.
    if (c->size() == 1 || level_of_var((*c)[1].var()) == 0)
      pending_unit_clauses.push_back(c);
    else
      pending_shortend_clauses.push_back(c);
  }
  ++n_added;
  if (c->size() >= 2) solver.attach_clause(*c);
  solver.clauses_.push_back(c);
}

// As in the other moves out of the active state, rel tells whether to release the reference that
// the caller was walking over. Clauses of one literal have no watches to detach.
void DpllPreprocessor::make_active_clause_inactive(Clause* c, bool rel) {
  c->set_state(CLAUSE_INACTIVE);
  if (c->size() >= 2) solver.detach_clause(*c);
  updates_occurence_stats_following_clause_removal(c);
  if (rel) release(c);
}

void DpllPreprocessor::make_active_clause_dropped(Clause* c, bool rel) {
  c->set_state(CLAUSE_DROPPED);
  if (c->size() >= 2) solver.detach_clause(*c);
  updates_occurence_stats_following_clause_removal(c);
  if (rel) release(c);
}

// A locked clause is the reason for a current assignment, so it keeps its watches. The level list
// takes over the reference held by the problem list, which clean_solver_database then omits
// without releasing.
void DpllPreprocessor::make_active_clause_locked(Clause* c, int level,
                                                 bool rel) {
  c->set_state(CLAUSE_LOCKED);
  level_clauses[static_cast<std::size_t>(level)].push_back(c);
  updates_occurence_stats_following_clause_removal(c);
  if (rel) release(c);
}

// Unlike a locked clause, an ignored one supports no assignment, so its watches go. The filed
// entry again relies on the problem list's reference.
void DpllPreprocessor::make_active_clause_ignored(Clause* c, int level,
                                                  bool rel) {
  c->set_state(CLAUSE_IGNORED);
  if (c->size() >= 2) solver.detach_clause(*c);
  level_clauses[static_cast<std::size_t>(level)].push_back(c);
  updates_occurence_stats_following_clause_removal(c);
  if (rel) release(c);
}

// Returns true when every literal is false, which means that bringing the clause back causes a
// conflict. The state is set first because add_clause_to_problem tests it through is_pending.
bool DpllPreprocessor::make_inactive_clause_active(Clause* c) {
  c->set_state(CLAUSE_ACTIVE);
  add_clause_to_problem(c);
  add_to_occurence_and_update_following_clause_addition(c);
  for (Lit l : *c)
    if (!value_false(l)) return false;
  return true;
}

// An inactive clause has no watches and is not counted, so filing it is enough. The caller's
// reference moves to the level list.
void DpllPreprocessor::make_inactive_clause_ignored(Clause* c, int level) {
  c->set_state(CLAUSE_IGNORED);
  level_clauses[static_cast<std::size_t>(level)].push_back(c);
}

void DpllPreprocessor::make_inactive_clause_dropped(Clause* c) {
  c->set_state(CLAUSE_DROPPED);
  release(c);
}

void DpllPreprocessor::make_ignored_clause_active(Clause* c) {
  c->set_state(CLAUSE_ACTIVE);
  add_clause_to_problem(c);
  add_to_occurence_and_update_following_clause_addition(c);
}

void DpllPreprocessor::make_ignored_clause_dropped(Clause* c) {
  c->set_state(CLAUSE_DROPPED);
  release(c);
}

// The clause was never detached while locked, so it only rejoins the problem list. Going through
// add_clause_to_problem would attach it a second time.
void DpllPreprocessor::make_locked_clause_active(Clause* c) {
  c->set_state(CLAUSE_ACTIVE);
  solver.clauses_.push_back(c);
  add_to_occurence_and_update_following_clause_addition(c);
}

// Walks the part of the trail not yet handled and moves the clauses containing each true literal
// out of the active state. trail_done remembers the progress between calls.
void DpllPreprocessor::mark_satisfied_clauses_as_dropped() {
  const auto& trail = solver.trail;
  for (; trail_done < trail.size(); ++trail_done) {
    Lit p = trail[trail_done];
    auto& list = occurs[p.code()];
    for (Clause* c : list) {
      if (c->state() != CLAUSE_ACTIVE) {
        release(c);
        continue;
      }
      int level = 0;
      Lit unit = lit_Undef;
      switch (check_satsified(*c, level, unit)) {
        case SAT_LOCKED:
          // The level is capped at the last list: with two open points there are three lists, so a
          // clause satisfied at level 5 is filed under index 2.
          make_active_clause_locked(
              c, std::min<int>(level, level_clauses.size() - 1), true);
          break;
        case SAT_IGNORED:
          make_active_clause_ignored(
              c, std::min<int>(level, level_clauses.size() - 1), true);
          break;
        default:
          make_active_clause_dropped(c, true);
          break;
      }
    }
    // Every entry has given up its reference by now, either directly or through rel, so the list
    // is emptied without further releases.
    list.clear();
    touched[p.var()] = true;
  }
}

void DpllPreprocessor::gather_touched_clauses() {
  for (int v = 0; v < static_cast<int>(touched.size()); ++v) {
    if (!touched[v] || has_been_eliminated(v)) continue;
    for (int code : {2 * v, 2 * v + 1}) {
      for (Clause* c : occurs[code]) {
        // The mark keeps a clause with two touched variables, or one met through several lists,
        // from being queued more than once in this pass.
        if (c->state() == CLAUSE_ACTIVE && !c->queued_mark()) {
          add_to_subsumption_queue(*c);
          c->set_queued_mark(true);
        }
      }
    }
    touched[v] = false;
  }
  for (Clause* c : subsumption_queue) c->set_queued_mark(false);
}

void DpllPreprocessor::clean_solver_database() {
  auto& cs = solver.clauses_;
  std::size_t j = 0;
  for (Clause* c : cs) {
    if (!c->has_extension() || c->state() == CLAUSE_ACTIVE) {
      cs[j++] = c;
    } else if (c->state() == CLAUSE_DROPPED) {
      // Only dropped clauses are released. Locked and ignored ones leave the list silently,
      // because their level list has taken over this reference.
      release(c);
    }
  }
  cs.resize(j);
}

bool DpllPreprocessor::should_drop_learnt_clause(const Clause& c) const {
  for (Lit l : c)
    if (value_true(l) || has_been_eliminated(l.var())) return true;
  return false;
}

void DpllPreprocessor::clean_learnt_clauses(std::vector<Clause*>& learnts) {
  std::size_t j = 0, removed = 0;
  for (Clause* c : learnts) {
    bool keep = c->glue() == 1 || c->glue() == 2 || solver.locked(*c) ||
                !should_drop_learnt_clause(*c);
    // A learnt clause on an eliminated variable must go whatever its glue:
    // it would propagate a variable the search no longer assigns.
    if (keep && !solver.locked(*c))
      for (Lit l : *c)
        if (has_been_eliminated(l.var())) keep = false;
    // remove_clause can refuse, in which case the clause stays in the list even though it was
    // chosen to go.
    if (!keep && solver.remove_clause(c, true)) {
      ++removed;
    } else {
      learnts[j++] = c;
    }
  }
  learnts.resize(j);
  if (solver.log_on(log_level))
    solver.log(log_level) << "We could remove " << removed
                          << " learnt clauses that now have become obsolete ..";
}

void DpllPreprocessor::reset_elimination_stats() {
  n_eliminated = n_elim_calls = n_removed = n_added = n_strengthened =
      n_subsumed = n_full_checks = n_half_checks = n_reeliminated = 0;
}

void DpllPreprocessor::print_stats(double seconds, bool unsat) {
  if (!solver.log_on(2)) return;
  solver.log(2) << "number of calls to the elimination method: "
                << n_elim_calls;
  solver.log(2) << "number of eliminated vars: " << n_eliminated;
  solver.log(2) << "subsumption calls: " << n_full_checks + n_half_checks
                << " (" << n_half_checks << " half, " << n_full_checks
                << " full)";
  solver.log(2) << "number of subsumptions: " << n_subsumed;
  solver.log(2) << "strengthened clauses: " << n_strengthened;
  solver.log(2) << "clauses added: " << n_added;
  solver.log(2) << "clauses removed: " << n_removed;
  {
    // The named line is finished at the closing brace, so the elapsed time is written out before
    // the result line starts.
    LogLine line = solver.log(2);
    line << "elapsed time: " << std::fixed << std::setprecision(3) << seconds
         << " s";
  }
  solver.log(2) << "result: " << solver.order_heap.size() << " vars, "
                << solver.clauses_.size() << " clauses";
  if (unsat) solver.log(2) << "simplification resulted in UNSAT classification";
}

void DpllPreprocessor::push_backtrack_point() { level_clauses.emplace_back(); }

// The activation literal must still be in btpoint_lits when this runs, since its variable
// identifies everything that belongs to the popped point.
void DpllPreprocessor::pop_backtrack_point() {
  int t = solver.btpoint_lits.back().var();
  // The pending lists go first because they hold bare pointers. The later steps release references
  // and could free a clause that is still listed here.
  flush_pending_shortend_clauses(t);
  flush_subsumption_queue_of_clauses_to_be_deleted(t);
  // This must precede update_ignored_clauses_following_a_pop. It strips all clauses that are not
  // active, so one that is reactivated there is not entered in the occurrence lists twice.
  flush_occurence_and_remove_references_containing(t);
  delete_resolvents_containing(t);
  delete_saved_clauses_containing(t);
  update_ignored_clauses_following_a_pop(t);
  // The next satisfied-clause pass starts again from the beginning of the trail.
  trail_done = 0;
}

// Whether a clause depends on the popped point: its tag, or, for clauses
// whose tag was not recorded, the activation literal among its literals.
static bool depends_on(const Clause* c, int t) {
  if (c->tag() == t) return true;
  for (Lit l : *c)
    if (l.var() == t) return true;
  return false;
}

void DpllPreprocessor::flush_pending_shortend_clauses(int t) {
  auto& v = pending_shortend_clauses;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [t](Clause* c) { return depends_on(c, t); }),
          v.end());
  auto& u = pending_unit_clauses;
  u.erase(std::remove_if(u.begin(), u.end(),
                         [t](Clause* c) { return depends_on(c, t); }),
          u.end());
}

void DpllPreprocessor::flush_subsumption_queue_of_clauses_to_be_deleted(int t) {
  std::size_t j = 0;
  for (Clause* c : subsumption_queue) {
    if (depends_on(c, t))
      release(c);
    else
      subsumption_queue[j++] = c;
  }
  subsumption_queue.resize(j);
}

void DpllPreprocessor::flush_occurence_and_remove_references_containing(int t) {
  for (std::size_t i = 0; i < occurs.size(); ++i) {
    auto& list = occurs[static_cast<int>(i)];
    std::uint64_t j = 0;
    for (std::uint64_t k = 0; k < list.size(); ++k) {
      Clause* c = list[k];
      // Clauses without extension words carry no state to judge, so they survive the pop of a real
      // variable and go only when t is -1.
      bool keep = c->has_extension()
                      ? (c->state() == CLAUSE_ACTIVE && !depends_on(c, t))
                      : t != -1;
      if (keep)
        list[j++] = c;
      else
        release(c);
    }
    list.resize(j);
  }
  // Every list has just been filtered in full, so the outstanding dirty marks have no work left.
  occurs.clear_dirty();
}

void DpllPreprocessor::delete_resolvents_containing(int t) {
  for (VariableEliminationStep* s : elimination_queue) {
    std::size_t j = 0;
    for (Clause* c : s->resolvents) {
      if (depends_on(c, t))
        release(c);
      else
        s->resolvents[j++] = c;
    }
    s->resolvents.resize(j);
  }
}

void DpllPreprocessor::delete_saved_clauses_containing(int t) {
  auto sweep = [t](ReallocVector<Clause*>& list) {
    std::uint64_t j = 0;
    for (std::uint64_t k = 0; k < list.size(); ++k) {
      Clause* c = list[k];
      if (depends_on(c, t))
        release(c);
      else
        list[j++] = c;
    }
    list.resize(j);
  };
  for (auto& l : saved_neg) sweep(l);
  for (auto& l : saved_pos) sweep(l);
}

// Dissolves the topmost level list: clauses of the popped point are dropped, the rest are
// classified again under the present assignment and either return to the problem or move down one
// list.
void DpllPreprocessor::update_ignored_clauses_following_a_pop(int t) {
  std::vector<Clause*> popped = std::move(level_clauses.back());
  level_clauses.pop_back();
  std::vector<Clause*> kept;
  for (Clause* c : popped) {
    if (depends_on(c, t)) {
      // Only locked clauses still have watches; ignored ones were detached when they were set
      // aside.
      if (c->state() == CLAUSE_LOCKED && c->size() >= 2)
        solver.detach_clause(*c);
      c->set_state(CLAUSE_DROPPED);
      release(c);
      continue;
    }
    int level = 0;
    Lit unit = lit_Undef;
    int cls = check_satsified(*c, level, unit);
    if (c->state() == CLAUSE_IGNORED) {
      if (cls == SAT_IGNORED)
        kept.push_back(c);
      else if (cls == SAT_DROPPED)
        make_ignored_clause_dropped(c);
      else if (cls == NOT_SATISFIED)
        make_ignored_clause_active(c);
      else
        kept.push_back(c);
    } else {  // locked
      // Without a true literal and without a single open one, the clause no longer supports any
      // assignment and becomes an ordinary problem clause again.
      if (cls == NOT_SATISFIED && unit == lit_Undef) {
        make_locked_clause_active(c);
      } else if (cls == NOT_SATISFIED) {
        // With one open literal and all others false the clause propagates at once. It becomes the
        // reason for that literal and therefore remains locked.
        solver.unchecked_enqueue(unit, c);
        kept.push_back(c);
      } else if (cls == SAT_IGNORED) {
        // No longer a reason: detach it and file it as ignored.
        if (c->size() >= 2) solver.detach_clause(*c);
        c->set_state(CLAUSE_IGNORED);
        kept.push_back(c);
      } else {
        kept.push_back(c);
      }
    }
  }
  auto& last = level_clauses.back();
  last.insert(last.end(), kept.begin(), kept.end());
}

void DpllPreprocessor::flush_elimination_queue() {
  std::size_t j = 0;
  for (VariableEliminationStep* s : elimination_queue) {
    if (!s->active) continue;
    // elim_index stores queue positions, so compaction must rewrite it. If the middle of three
    // steps is inactive, the third moves from position 2 to 1.
    elim_index[s->var] = static_cast<std::uint32_t>(j);
    elimination_queue[j++] = s;
  }
  elimination_queue.resize(j);
}

void DpllPreprocessor::flush_model_reconstruction_stack() {
  // The queue is purged first because both containers point at the same steps. Deleting them
  // earlier would leave the queue with dangling pointers.
  flush_elimination_queue();
  std::size_t j = 0;
  for (RewriteStep* s : model_reconstruction_stack) {
    if (s->active)
      model_reconstruction_stack[j++] = s;
    else
      delete s;
  }
  model_reconstruction_stack.resize(j);
}

void DpllPreprocessor::extend_model() {
  complete_saved_clause_vars();
  // Steps are replayed from newest to oldest. If x was eliminated before y, the saved clauses of x
  // may mention y, so y needs its value first.
  for (std::size_t i = model_reconstruction_stack.size(); i-- > 0;)
    if (model_reconstruction_stack[i]->active)
      model_reconstruction_stack[i]->extend_model_based_on_this_rewrite();
}

// A variable the search never assigns (a non-decision interface equality
// that nothing propagated) may occur in the saved clauses, whose values
// the extension relies on. Such a variable gets the value that the active
// clauses ask for, which the resolvents keep consistent with the rest.
void DpllPreprocessor::complete_saved_clause_vars() {
  auto& model = solver.model;
  auto undefined = [&](int v) {
    return static_cast<std::size_t>(v) < model.size() &&
           (model[v] & 2) != 0 && !has_been_eliminated(v);
  };
  std::vector<int> open;
  for (RewriteStep* r : model_reconstruction_stack) {
    if (!r->active) continue;
    // The cast relies on every step on the stack being a variable elimination.
    const int v = static_cast<VariableEliminationStep*>(r)->var;
    for (const auto* list : {&saved_pos[v], &saved_neg[v]})
      for (const Clause* c : *list)
        for (Lit l : *c)
          if (undefined(l.var())) {
            // Any undefined encoding is normalised to l_Undef. A variable can be collected several
            // times here, hence the sort and unique below.
            model[l.var()] = l_Undef;
            open.push_back(l.var());
          }
  }
  if (open.empty()) return;
  std::sort(open.begin(), open.end());
  open.erase(std::unique(open.begin(), open.end()), open.end());
  std::vector<char> is_open(model.size(), 0);
  for (int v : open) is_open[v] = 1;
  // Each unsatisfied clause is satisfied through its first variable that is still open. For (not p
  // or q) with both open, p becomes false, and q then gets the default of false below unless
  // another clause asks for more.
  for (const Clause* c : solver.clauses_) {
    if (model_satisfies(*c)) continue;
    for (Lit l : *c)
      if (is_open[l.var()] != 0 && (model[l.var()] & 2) != 0) {
        extend_model_with_assignment(l);
        break;
      }
  }
  for (int v : open)
    if ((model[v] & 2) != 0) extend_model_with_assignment(Lit(v, true));
}

void DpllPreprocessor::extend_model_with_assignment(Lit l) {
  solver.model[l.var()] = l.sign() ? l_False : l_True;
}

// An undefined or out-of-range variable never satisfies a clause, so an empty clause and one with
// only open literals both give false.
bool DpllPreprocessor::model_satisfies(const Clause& c) const {
  const auto& model = solver.model;
  for (Lit l : c)
    if (static_cast<std::size_t>(l.var()) < model.size() &&
        (model[l.var()] ^ (l.sign() ? 1 : 0)) == l_True)
      return true;
  return false;
}

void DpllPreprocessor::refine_formula_on_conflict(Clause* c) {
  std::unordered_set<int> in_c;
  for (Lit l : *c) in_c.insert(l.var());
  std::size_t j = 0;
  for (VariableEliminationStep* s : elimination_queue) {
    if (!s->active) continue;
    bool unsat = false;
    if (!reeliminate(*s, in_c.count(s->var) != 0, unsat)) continue;
    // Surviving steps close the gaps left by the others, so their recorded positions are rewritten
    // as they move.
    elim_index[s->var] = static_cast<std::uint32_t>(j);
    elimination_queue[j++] = s;
  }
  elimination_queue.resize(j);
}

bool DpllPreprocessor::VariableEliminationStep::resolvants_satisfied() const {
  DpllPreprocessor& p = *preprocessor;
  for (const Clause* r : resolvents) {
    if (p.model_satisfies(*r)) continue;
    const char* status = !r->has_extension() || r->state() == CLAUSE_ACTIVE
                             ? "A"
                         : r->state() == CLAUSE_INACTIVE ? "I"
                                                         : "T";
    p.solver.log(1) << "Error: Resolvant " << *r
                    << " was not satisfied by original model ..";
    p.solver.log(1) << "Showing status:" << status;
    return false;
  }
  return true;
}

bool DpllPreprocessor::VariableEliminationStep::saved_clause_satisfied() const {
  DpllPreprocessor& p = *preprocessor;
  for (const auto* list : {&p.saved_pos[var], &p.saved_neg[var]})
    for (const Clause* c : *list)
      if (!p.model_satisfies(*c)) {
        p.solver.log(1) << "Error: " << *c << " is not satisfied !!";
        return false;
      }
  return true;
}

void DpllPreprocessor::VariableEliminationStep::
    extend_model_based_on_this_rewrite() {
  // Tests the shorter saved list without help from var. If one of its clauses lacks a true
  // literal, var takes the sign that list needs; otherwise the opposite sign satisfies the other
  // list. With (x or a), (not x or b), (not x or c) and a false, x becomes true, and the
  // resolvents guarantee b and c. This needs var to have no value yet; an empty list selects the
  // opposite sign at once.
  DpllPreprocessor& p = *preprocessor;
  auto& pos = p.saved_pos[var];
  auto& neg = p.saved_neg[var];
  bool use_pos = pos.size() <= neg.size();
  auto& list = use_pos ? pos : neg;
  Lit x(var, !use_pos);
  for (Clause* c : list) {
    bool s = p.model_satisfies(*c);
    if (p.solver.log_on(3))
      p.solver.log(3) << "Checking: " << *c << " satisfied:" << (s ? 1 : 0)
                      << " ..";
    if (!s) {
      p.extend_model_with_assignment(x);
      return;
    }
  }
  p.extend_model_with_assignment(~x);
}

}  // namespace drvk

namespace drvk {

bool DpllPreprocessor::watches_correct() const {
  auto watched = [this](const Clause& c, Lit l) {
    // Watches are filed under the negated literal, so the list to search for l is that of ~l.
    for (const DpllSolver::Watch& w : solver.watches[(~l).code()])
      if (w.clause() == &c) return true;
    return false;
  };
  auto check = [&](const Clause& c, const char* which) {
    // Clauses with fewer than two literals have no watches, and inactive, ignored and dropped ones
    // have been detached, so only active and locked clauses, or those without a state, are
    // examined.
    if (c.size() < 2 || (c.has_extension() && c.state() != CLAUSE_ACTIVE &&
                         c.state() != CLAUSE_LOCKED))
      return true;
    if (watched(c, c[0]) && watched(c, c[1])) return true;
    solver.log(1) << which << c << " watches are corrupt ..";
    return false;
  };
  for (const Clause* c : solver.clauses_)
    if (!check(*c, "A-Error: ")) return false;
  for (const auto& level : level_clauses)
    for (const Clause* c : level)
      if (!check(*c, "B-Error: ")) return false;
  return true;
}

bool DpllPreprocessor::no_outstanding_units() const {
  for (const Clause* c : solver.clauses_)
    if (is_pending(*c)) {
      solver.log(1) << "A-Error: " << *c << " is pending ..";
      return false;
    }
  for (const auto& level : level_clauses)
    for (const Clause* c : level)
      if (c->has_extension() && c->state() == CLAUSE_LOCKED && is_pending(*c)) {
        solver.log(1) << "B-Error: " << *c << " is pending ..";
        return false;
      }
  return true;
}

// An open literal ends the test at once, so (a or b) with a true and b unassigned is not a unit
// here. An empty clause gives false because no literal is true.
bool DpllPreprocessor::is_unit(const Clause& c) const {
  int n_true = 0;
  for (Lit l : c) {
    if (value_true(l))
      ++n_true;
    else if (!value_false(l))
      return false;
  }
  return n_true == 1;
}

}  // namespace drvk
