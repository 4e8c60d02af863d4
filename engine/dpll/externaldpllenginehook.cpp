// Hands the Boolean search to an external SAT engine. The external engine
// calls back synchronously from inside its solve; during a call-back, a
// backtrack that it announces is deferred (the lowest requested level wins)
// and the assignments announced after it are queued, so the hook's trail
// stays consistent with the engine's until the call-back ends.

#include "engine/dpll/externaldpllenginehook.h"

#include <algorithm>
#include <cstdlib>

#include "engine/api/externaldpllinterface.h"
#include "engine/dpll/ghostfilter.h"
#include "engine/terms/sort.h"
#include "engine/theory/theorymanager.h"

namespace drvk {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Undef;
using dpll::LogLine;
using dpll::release;

// Keeps the trail, levels, theory state and backtrack points on this side in step with a search
// run by another SAT engine. Variables, clauses and implied literals go down with variable v
// written as v + 1; news of levels, assignments and backtracks comes back through
// DpllCallbackEvents. Its theory call-backs set in_callback, run the theories, pass lemmas or
// implications down and finish with unset_incallback, which applies the deferred backtrack and
// then the queued assignments. The engine pointer starts null, so set_dpll_engine_interface must
// run before the first variable, clause or solve.
ExternalDpllEngineHook::ExternalDpllEngineHook(dpll::DpllConfig* cfg,
                                               TermManager* mgr)
    : DpllSolver(cfg, mgr) {
  if (cfg->config->proof_generation)
    throw Exception(
        "proof generation is not compatible with external SAT solvers", true);
  events = new dpll::DpllCallbackEvents(this);
}

// Deletes only the call-back object made by the constructor; the engine pointer is not owned here.
ExternalDpllEngineHook::~ExternalDpllEngineHook() { delete events; }

void ExternalDpllEngineHook::set_dpll_engine_interface(
    dpll::ExternalDpllInterface* e) {
  engine = e;
  engine->set_callback_sink(events);
}

bool ExternalDpllEngineHook::ClauseLitLess::operator()(const Lit& a,
                                                       const Lit& b) const {
  lbool va = s->value(a), vb = s->value(b);
  // Unassigned (2 or 3) before false (1) before true (0).
  int ca = (va & 2) ? 2 : va, cb = (vb & 2) ? 2 : vb;
  if (ca != cb) return ca > cb;
  int pa = s->trail_pos[a.var()], pb = s->trail_pos[b.var()];
  if (pa != pb) return pa > pb;
  return a.code() < b.code();
}

// The engine variable starts frozen, and the status goes straight to the engine because set_frozen
// compares against a frozen_sent entry that does not exist yet.
int ExternalDpllEngineHook::new_var() {
  int v = DpllSolver::new_var();
  engine->new_var(true, true);
  engine->set_frozen(v + 1, true);
  frozen_sent.push_back(true);
  // model_found reads this flag: a variable created during the call-back has no value in the
  // engine's model, so the search has to go on.
  if (in_callback) new_var_in_callback = true;
  return v;
}

// Skips the engine call when the recorded status already equals b.
void ExternalDpllEngineHook::set_frozen(int v, bool b) {
  if (frozen_sent[v] == b) return;
  frozen_sent[v] = b;
  engine->set_frozen(v + 1, b);
}

// Returns true only when a variable was created; a known term yields its existing variable and
// false.
bool ExternalDpllEngineHook::make_proxy(const Term_* t, int* var) {
  auto it = term_to_var.find(t);
  if (it != term_to_var.end()) {
    *var = it->second;
    return false;
  }
  int v = new_var();
  // Growth at least doubles the table: with size 4 and v = 4 it becomes max(8, 5) = 8, and from
  // empty with v = 0 it becomes 1. New slots are null, meaning no term.
  if (term.size() <= static_cast<std::size_t>(v))
    term.resize(std::max(2 * term.size(), static_cast<std::size_t>(v) + 1),
                nullptr);
  term[v] = t;
  term_to_var.insert({t, v});
  *var = v;
  if (theory_manager != nullptr) theory_manager->tell_atom(t, v);
  return true;
}

// Sends the clause to the engine in DIMACS form and returns null, since no Clause object is built
// here. The caller's vector is changed: it may gain an activation literal, and it is sorted.
Clause* ExternalDpllEngineHook::add_clause_inplace(std::vector<Lit>& lits, bool,
                                                   bool tell_ghost) {
  if (log_on(4)) {
    LogLine line = log(4);
    line << "adding clause: ";
    for (std::size_t i = 0; i < lits.size(); ++i)
      line << (i ? " " : "") << lits[i];
  }
  // solve assumes each point's literal to be true, so its negation is false while the point is
  // open and the clause then depends on its other literals.
  if (!btpoint_lits.empty()) lits.push_back(~btpoint_lits.back());
  // After sorting, the first two literals decide the status. For example, true at position 1,
  // false at 3, false at 5 and one unassigned come out as unassigned, 5, 3, 1.
  sortimpl::sort(lits.data(), lits.size(), ClauseLitLess{this});
  std::vector<int> d;
  // Conflicting means that no literal is other than false, which holds for the empty clause too;
  // asserting means that the first is unassigned and the rest are false.
  bool conflicting = true, asserting = !lits.empty();
  for (std::size_t i = 0; i < lits.size(); ++i) {
    d.push_back(to_dimacs(lits[i]));
    if (!is_false(lits[i])) conflicting = false;
    if (i == 0 && !is_unassigned(lits[i].var())) asserting = false;
    if (i > 0 && !is_false(lits[i])) asserting = false;
  }
  d.push_back(0);
  if (in_callback) {
    // lits[1] is the latest assigned false literal, so its level is where the clause became unit.
    // If that is 3 while the hook is at 5, the clause should have propagated earlier. The size
    // test comes first because a unit clause has no lits[1].
    bool non_asserting_here =
        asserting && lits.size() >= 2 &&
        static_cast<std::size_t>(level[lits[1].var()]) != decision_level();
    if (conflicting || lits.size() == 1 || non_asserting_here)
      engine->fiver_reset();
  }
  engine->add_clause(d, tell_ghost, in_callback);
  return nullptr;
}

// Assumes the activation literals of all open backtrack points, oldest first, which switches on
// the clauses tied to them. The list ends with 0.
bool ExternalDpllEngineHook::solve() {
  std::vector<int> a;
  for (Lit l : btpoint_lits) a.push_back(to_dimacs(l));
  a.push_back(0);
  return engine->solve(a, engine_conflict);
}

bool ExternalDpllEngineHook::solve(const std::vector<Lit>& assumptions) {
  std::vector<int> a;
  for (Lit l : btpoint_lits) a.push_back(to_dimacs(l));
  std::vector<bool> saved;
  for (Lit l : assumptions) {
    a.push_back(to_dimacs(l));
    // Read before set_frozen overwrites the entry.
    saved.push_back(frozen_sent[l.var()]);
    set_frozen(l.var(), true);
  }
  a.push_back(0);
  bool r = engine->solve(a, engine_conflict);
  for (std::size_t i = 0; i < assumptions.size(); ++i)
    set_frozen(assumptions[i].var(), saved[i]);
  return r;
}

void ExternalDpllEngineHook::build_model() {
  model.assign(next_var(), l_Undef);
  for (std::size_t v = 0; v < next_var(); ++v) {
    // 1 means true and -1 false; other answers leave the variable undefined.
    int m = engine->model_value(static_cast<int>(v) + 1);
    model[v] = m == 1 ? l_True : m == -1 ? l_False : l_Undef;
  }
}

// Passes literals implied by the theories to the engine and returns true if at least one went
// down. Nothing is passed while the decision level is below the number of backtrack points.
bool ExternalDpllEngineHook::enqueue_theory_implications() {
  if (theory_manager == nullptr || decision_level() < btpoint_lits.size())
    return false;
  Lit l = theory_manager->get_next_implied();
  if (l == lit_Undef) return false;
  bool any = false;
  while (l != lit_Undef) {
    if (is_true(l)) {
      // Already known to the engine: nothing to pass down.
      l = theory_manager->get_next_implied();
      continue;
    }
    any = true;
    // The reason is requested before the literal is handed over; the engine can ask for it later
    // through ask_hook_for_theory_reason.
    get_theory_reason(l, false);
    if (log_on(4))
      log(4) << "Passing down assigment l:" << l << " ==> " << to_dimacs(l)
             << " ..";
    engine->enqueue_assignment(to_dimacs(l));
    ++stats.theory_propagations;
    l = theory_manager->get_next_implied();
  }
  return any;
}

// Returns l_True when at least one lemma was added and l_Undef otherwise, so callers test only for
// l_Undef.
lbool ExternalDpllEngineHook::add_theory_lemmas() {
  if (theory_manager == nullptr && allsat_hook == nullptr) return l_Undef;
  lbool result = l_Undef;
  std::vector<Lit> v;
  while (pending_theory_lemmas()) {
    result = l_True;
    bool g = true, p = true;
    v.clear();
    next_theory_lemma(v, &g, &p);
    if (!btpoint_lits.empty()) {
      // The hook appends the activation literal itself in
      // add_clause_inplace only for the newest point; tie older ones here.
      int m = 0;
      for (Lit x : v) m = std::max(m, x.var());
      // Scans from the newest point for the first one created before the lemma's newest variable.
      // With points on variables 3 and 10 and m = 7, this adds the negation of 3; a lemma older
      // than every point gets nothing here.
      for (std::size_t i = btpoint_lits.size(); i-- > 0;) {
        if (btpoint_lits[i].var() < m) {
          v.push_back(~btpoint_lits[i]);
          break;
        }
      }
    }
    add_clause_inplace(v, true, true);
  }
  // The limit is only ever raised. Its floor is 50,000 up to about 3,000 clauses; 6,000 clauses
  // give 50 * 2,000 = 100,000.
  std::uint64_t lim = 50 * std::max<std::uint64_t>(1000, clauses_.size() / 3);
  if (learnt_limit < lim) learnt_limit = lim;
  return result;
}

int ExternalDpllEngineHook::push_backtrack_point() {
  needs_backtrack = false;
  // The activation variable is created first, so variables made under this point have larger
  // numbers; pop_backtrack_point relies on that.
  int v = new_var();
  btpoint_lits.push_back(Lit(v, false));
  btpoint_vars.insert(v);
  // The pair (-1, -1) marks where this point's entries begin; the pop discards entries down to and
  // including it.
  decision_deps_undo.emplace_back(-1, -1);
  if (ghost_filter != nullptr) ghost_filter->push_backtrack_point();
  if (theory_manager != nullptr) theory_manager->push_backtrack_point();
  return v;
}

int ExternalDpllEngineHook::pop_backtrack_point() {
  if (btpoint_lits.empty()) throw Exception("no backtrack point to pop", true);
  engine->fiver_reset();
  int a = btpoint_lits.back().var();
  remove_clauses_containing(a);
  // Runs from the newest variable down to the activation variable itself. The atom is retracted
  // while its term can still be looked up, before unproxy.
  for (int w = static_cast<int>(next_var()) - 1; w >= a; --w) {
    if (theory_manager != nullptr && term_of(w) != nullptr)
      theory_manager->retract_atom(term_of(w), w);
    unproxy(w);
  }
  btpoint_lits.pop_back();
  btpoint_vars.erase(a);
  while (!decision_deps_undo.empty()) {
    auto e = decision_deps_undo.back();
    decision_deps_undo.pop_back();
    if (e.first == -1) break;
  }
  if (theory_manager != nullptr) theory_manager->pop_backtrack_point();
  // The filter compares clause variables with next_var(), so its pop has to come after the loop
  // that unproxies this point's variables.
  if (ghost_filter != nullptr) ghost_filter->pop_backtrack_point();
  needs_backtrack = false;
  return a;
}

void ExternalDpllEngineHook::remove_clauses_containing(int v) {
  if (log_on(4))
    log(4) << "removing clauses containing: " << v << " ==> " << v + 1;
  engine->remove_clauses_containing(v + 1);
}

void ExternalDpllEngineHook::cancel_until(std::size_t lvl) {
  if (log_on(4)) log(4) << "canceling until " << lvl << " ..";
  if (theory_manager != nullptr) {
    if (decision_level() > lvl) {
      // Leaves theory_head at the value saved when level lvl + 1 was opened.
      while (theory_heads.size() > lvl) {
        theory_head = theory_heads.back();
        theory_heads.pop_back();
      }
    }
    theory_manager->cancel_until(static_cast<int>(lvl));
  }
  if (decision_level() > lvl) {
    // Trail length at which level lvl + 1 began, read before level_starts is cut. With starts {4,
    // 9}, a trail of 12 and lvl = 1, positions 11 down to 9 are undone and 9 literals stay.
    const std::uint32_t stop = level_starts[lvl];
    for (std::size_t c = trail.size(); c-- > stop;) {
      int v = trail[c].var();
      set_assign(v, l_Undef);
      trail_pos[v] = -1;
    }
    trail.resize(stop);
    level_starts.resize(lvl);
    forget_scan_hints();
    if (qhead > trail.size()) qhead = trail.size();
    if (theory_head > trail.size()) theory_head = trail.size();
  }
  // Variables set aside return to the order even when no level was undone.
  for (int v : set_aside_vars) insert_var_order(v);
  set_aside_vars.clear();
}

void ExternalDpllEngineHook::call_back_safe_cancel_until(std::size_t lvl) {
  if (log_on(3))
    log(3) << "Recieved a safe_cancel_unit request to: " << lvl
           << " level_to_go_back_to_:" << level_to_go_back_to_
           << " d:" << decision_level() << " ..";
  if (!in_callback) {
    cancel_until(lvl);
    return;
  }
  // With 5 pending, a request for 3 replaces it and a later request for 4 is ignored.
  if (level_to_go_back_to_ != -1 &&
      static_cast<std::size_t>(level_to_go_back_to_) <= lvl)
    return;
  level_to_go_back_to_ = static_cast<std::int32_t>(lvl);
  // Literals queued for the higher level are undone by this deeper backtrack, so replaying them
  // would put stale assignments on the trail.
  queued_assignments.clear();
}

void ExternalDpllEngineHook::assign(Lit l) {
  int v = l.var();
  set_assign(v, l.sign() ? l_False : l_True);
  level[v] = static_cast<std::int32_t>(decision_level());
  // Taken before the push, so it is the index the literal is about to get.
  trail_pos[v] = static_cast<std::int32_t>(trail.size());
  trail.push_back(l);
}

// Ends a call-back. The backtrack runs before the replay, so queued literals land on the level
// returned to rather than being undone with the old ones.
void ExternalDpllEngineHook::unset_incallback() {
  in_callback = false;
  if (level_to_go_back_to_ >= 0) {
    cancel_until(static_cast<std::size_t>(level_to_go_back_to_));
    for (Lit l : queued_assignments) {
      if (log_on(4)) log(4) << "Assigning " << l << " ..";
      assign(l);
    }
    queued_assignments.clear();
  }
  level_to_go_back_to_ = -1;
  new_var_in_callback = false;
}

}  // namespace drvk

namespace drvk::dpll {

// Variable 0 becomes 1 and a negated variable 4 becomes -5; the shift is needed because 0 ends the
// clause and cannot carry a sign.
static void append_clause(const Clause* c, std::vector<int>& out) {
  for (Lit l : *c) out.push_back(l.sign() ? -(l.var() + 1) : l.var() + 1);
  out.push_back(0);
}

void DpllCallbackEvents::inform_hook_of_new_level() {
  hook->new_decision_level();
}

void DpllCallbackEvents::inform_hook_of_backtrack(int level) {
  hook->call_back_safe_cancel_until(static_cast<std::size_t>(level));
}

void DpllCallbackEvents::inform_hook_of_assignment(int d) {
  Lit l = ExternalDpllEngineHook::from_dimacs(d);
  if (hook->log_on(4))
    hook->log(4) << "hook being told about assignment " << d << " ==> " << l;
  // While a backtrack is pending the trail still holds the levels to be undone, so the literal
  // waits for unset_incallback.
  if (hook->level_to_go_back_to_ == -1) {
    if (hook->log_on(4)) hook->log(4) << "Assigning " << l << " ..";
    hook->assign(l);
  } else {
    hook->queued_assignments.push_back(l);
  }
}

// Returns 0 with a conflict clause in out, 1 when the engine must propagate or backtrack further,
// and 2 when the theories had nothing to add. Each return is preceded by unset_incallback.
int DpllCallbackEvents::no_conflict_ater_bcp(std::vector<int>& out) {
  if (hook->log_on(4)) hook->log(4) << "BCP sucessfull ..";
  hook->set_incallback();
  hook->check_theory(true);
  // Tested before unset_incallback, which resets the field to -1. A pending backtrack takes
  // precedence over a theory conflict.
  if (hook->level_to_go_back_to_ != -1) {
    hook->unset_incallback();
    if (hook->log_on(4)) hook->log(4) << "Early case splits ..";
    return 1;
  }
  if (hook->theory_manager != nullptr && hook->theory_manager->conflict()) {
    Clause* c = hook->get_theory_conflict();
    append_clause(c, out);
    hook->unset_incallback();
    release(c);
    if (hook->log_on(3)) {
      LogLine line = hook->log(3);
      line << "T-Conflict: ";
      for (std::size_t i = 0; i < out.size(); ++i)
        line << (i ? " " : "") << out[i];
      line << " ..";
    }
    return 0;
  }
  lbool r = hook->add_theory_lemmas();
  // Implied literals are fetched only if no lemma was added.
  if (r == l_Undef && !hook->enqueue_theory_implications()) {
    hook->unset_incallback();
    if (hook->log_on(4)) hook->log(4) << "OK ..";
    return 2;
  }
  if (hook->log_on(4)) hook->log(4) << "Late case splits ..";
  hook->unset_incallback();
  return 1;
}

// Uses the same return codes for a full Boolean assignment: 0 conflict, 1 continue, 2 model
// accepted.
int DpllCallbackEvents::model_found(std::vector<int>& out) {
  if (hook->log_on(3)) hook->log(3) << "Worker finds model ..";
  hook->set_incallback();
  hook->check_theory(false);
  if (hook->level_to_go_back_to_ != -1) {
    hook->unset_incallback();
    return 1;
  }
  if (hook->theory_manager != nullptr) {
    if (!hook->theory_manager->conflict()) {
      int k = hook->theory_manager->boolean_model_found();
      if (k >= 0 || hook->new_var_in_callback) {
        hook->unset_incallback();
        return 1;
      }
      hook->theory_manager->build_deferred_model();
      // Building the deferred model can bring out new conflicts, so the theories are checked again
      // before the conflict test below.
      hook->check_theory(false);
    }
    if (hook->theory_manager->conflict()) {
      Clause* c = hook->get_theory_conflict();
      append_clause(c, out);
      release(c);
      hook->unset_incallback();
      return 0;
    }
  }
  lbool r = hook->add_theory_lemmas();
  if (r == l_Undef && !hook->enqueue_theory_implications()) {
    hook->dump_bool_model();
    hook->unset_incallback();
    return 2;
  }
  hook->unset_incallback();
  return 1;
}

// Appends the reason clause for d, closed by 0, to out. It leaves in_callback alone, so backtracks
// are not deferred on its account.
int DpllCallbackEvents::ask_hook_for_theory_reason(int d,
                                                   std::vector<int>& out) {
  Lit l = ExternalDpllEngineHook::from_dimacs(d);
  if (hook->log_on(3))
    hook->log(3) << "Asking for the reaons for " << l << " <== " << d << " ..";
  Clause* c = hook->get_theory_reason(l, true);
  append_clause(c, out);
  if (hook->log_on(3)) {
    LogLine line = hook->log(3);
    line << "hook explained " << d << " ==> ";
    for (std::size_t i = 0; i < out.size(); ++i)
      line << (i ? " " : "") << out[i];
    line << " ..";
  }
  return 1;
}

}  // namespace drvk::dpll
