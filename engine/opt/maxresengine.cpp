// Maximum resolution. Each round asserts the soft clauses inside a
// backtrack point and checks. A core t0 .. t(k-1) with least weight m moves
// the bound by m, lowers each weight by m (dropping those at 0), adds the
// hard clause (not t0 or ... or not t(k-1)) and the soft clauses
//   t_i or (t0 and ... and t(i-1)),  i = 1 .. k-1,  of weight m,
// where a fresh z_i stands for the conjunction from i = 2 on (z_i -> it).
// The least cost left drops by exactly m, so the first satisfiable round
// proves the bound optimal.
//
// The rounds are stratified by weight: only the soft clauses of weight at
// least a threshold are asserted, starting at the heaviest; a satisfiable
// round lowers the threshold to the next weight present, and only a round
// with every soft clause asserted ends the search. A core then holds few
// light clauses, whose weights would otherwise make many small steps.

#include "engine/opt/maxresengine.h"

#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/opt/pbmanager.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

MaxResEngine::MaxResEngine(OptEnvironment* env)
    : Engine(env), bound(0), threshold(0) {}

void MaxResEngine::reset() {
  soft.clear();
  hard.clear();
  bound = QNumber(0);
}

bool MaxResEngine::should_handle(iterator it) {
  return env->get_pb_manager()->is_tracked_pseudo_boolean(
             (*it)->get_objective()->term) &&
         env->get_config()->maxsmt_engine == 1;
}

bool MaxResEngine::update_soft_clause(const Term_* f, const QNumber& w) {
  auto it = soft.find(f);
  if (it == soft.end()) {
    soft.emplace(f, w);
    return false;
  }
  it->second += w;
  return true;
}

void MaxResEngine::replace_soft_clause(const Term_* f, const QNumber& w) {
  soft[f] = w;
}

MaxResEngine::HardClauseIter MaxResEngine::hard_find(const Term_* f) {
  for (auto it = hard.begin(); it != hard.end(); ++it)
    if (*it == f) return it;
  return hard.end();
}

void MaxResEngine::assert_soft_clauses() {
  for (const auto& [f, w] : soft)
    if (!(w < threshold)) env->assert_formula(f);
}

bool MaxResEngine::lower_threshold() {
  bool found = false;
  QNumber next(0);
  for (const auto& [f, w] : soft)
    if (w < threshold && (!found || next < w)) {
      next = w;
      found = true;
    }
  if (found) threshold = next;
  return found;
}

void MaxResEngine::assert_hard_clauses() {
  const Term_* c = mgr->get_true_term();
  for (const Term_* h : hard) c = mgr->make_and(c, h);
  env->assert_formula(c);
  hard.clear();
}

int MaxResEngine::check(iterator begin, iterator) {
  if (!env->get_config()->debug.solver_enabled) return -1;
  if (env->get_config()->unsat_core_generation == 0)
    throw Exception(
        "maximum resolution requires`unsat_core_generation' to be enabled",
        true);
  // The cost terms' definitions take no part in the rounds but weigh on
  // every propagation; they are withdrawn and asserted again only for the
  // model of the last round, which holds the cost term.
  PBManager* pb = env->get_pb_manager();
  const bool lifted = pb->withdraw_innermost();
  lifted_definitions = lifted;
  const int r = run_in_backtrack_point(
      env, [this](bool) { reset(); }, [&] { return do_maxres_search(begin); });
  lifted_definitions = false;
  if (lifted) pb->push();
  return r;
}

// w·[f false] with w < 0 is w + |w|·[not f false]; maximising the weight of
// the false formulas is their total minus the weight of the true ones.
void MaxResEngine::do_init_maxres_search(OptSearch* s) {
  reset();
  const Objective* o = s->get_objective();
  goal = o->goal;
  PBManager* pb = env->get_pb_manager();
  for (auto it = pb->softclauses_begin(o->term);
       it != pb->softclauses_end(o->term); ++it) {
    const Term_* f = it->first;
    QNumber w(0);
    mgr->is_number(it->second->get_symbol(), &w);
    if (w.sign() < 0) {
      bound += w;
      w = w.neg();
      f = mgr->make_not(f);
    }
    if (goal == Objective::maximize) {
      bound += w;
      f = mgr->make_not(f);
    }
    update_soft_clause(f, w);
  }
}

int MaxResEngine::do_maxres_search(iterator it) {
  OptSearch* s = *it;
  do_init_maxres_search(s);
  threshold = QNumber(0);
  for (const auto& [f, w] : soft)
    if (threshold < w) threshold = w;
  s->search_start();
  for (;;) {
    assert_hard_clauses();
    env->push_backtrack_point();
    assert_soft_clauses();
    const int r = env->do_check();
    if (r == -1) {
      env->reset_model();
      env->pop_backtrack_point();
      return -1;
    }
    if (r == 1 && lower_threshold()) {
      env->reset_model();
      env->pop_backtrack_point();
      continue;
    }
    if (r == 1 && lifted_definitions) {
      // Every soft clause holds: the cost term's value is the bound.
      env->reset_model();
      env->get_pb_manager()->assert_definitions();
      lifted_definitions = false;
      const int d = env->do_check();
      if (d != 1) {
        env->reset_model();
        env->pop_backtrack_point();
        return -1;
      }
    }
    if (r == 1) {
      // The search reads the model of this check for its cost term.
      s->candidate_optimum_store(mgr->make_number(bound));
      s->search_step_sat(false);
      if (s->search_should_continue()) s->search_step_unsat();
      env->reset_model();
      env->pop_backtrack_point();
      return 1;
    }
    env->reset_model();
    std::vector<const Term_*> core;
    env->get_unsat_core(core);
    const int c = do_maxres_search_step(core);
    env->pop_backtrack_point();
    if (c == 0) {
      s->search_step_unsat();
      return 0;
    }
  }
}

QNumber MaxResEngine::compute_unsat_core_progress(
    const std::vector<const Term_*>& core,
    std::vector<std::pair<const Term_*, QNumber>>& out) {
  out.clear();
  QNumber min(0);
  bool found = false;
  for (const Term_* t : core) {
    auto it = soft.find(t);
    if (it == soft.end()) continue;
    if (!found || it->second < min) {
      min = it->second;
      found = true;
    }
    out.emplace_back(t, it->second);
  }
  return min;
}

int MaxResEngine::do_maxres_search_step(const std::vector<const Term_*>& core) {
  std::vector<std::pair<const Term_*, QNumber>> c;
  const QNumber min = compute_unsat_core_progress(core, c);
  if (min.sign() == 0) return 0;
  if (goal == Objective::minimize)
    bound += min;
  else
    bound -= min;
  const Term_* h = mgr->get_false_term();
  for (const auto& [t, w] : c) {
    QNumber r = w;
    r -= min;
    if (r.sign() > 0)
      replace_soft_clause(t, r);
    else
      soft.erase(t);
    h = mgr->make_or(h, mgr->make_not(t));
  }
  hard.push_back(h);
  if (c.size() >= 2) {
    update_soft_clause(mgr->make_or(c[1].first, c[0].first), min);
    const Term_* d = mgr->make_and(c[0].first, c[1].first);
    for (std::size_t i = 2; i < c.size(); ++i) {
      const Term_* z = mgr->make_constant(
          mgr->make_unique_symbol(".maxres", mgr->get_bool_type()));
      hard.push_back(mgr->make_or(mgr->make_not(z), d));
      d = mgr->make_and(d, c[i].first);
      update_soft_clause(mgr->make_or(c[i].first, z), min);
    }
  }
  return -1;
}

}  // namespace drvk::opt
