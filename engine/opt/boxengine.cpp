// Box optimisation. The claimed objectives run on their own engines; the
// unclaimed ones share the SAT engine's in-search optimisation. An answer 0
// for one objective means the formula has no model: every later search is
// closed as unsatisfiable.

#include "engine/opt/boxengine.h"

#include <cstdlib>

#include "engine/dpll/dpllsolver.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

namespace {

void close(OptSearch* s) {
  s->search_start();
  s->search_step_unsat();
}

bool is_fp_objective(TermManager* mgr, const OptSearch* s) {
  return mgr->is_fp_type(s->get_objective()->term->get_type());
}

// Whether the floating-point solver suits the engine that will optimise a
// floating-point objective.
void check_fp_configuration(const Configuration* c) {
  const int engine = c->theory.fp.opt_engine;
  const int mode = c->theory.fp.mode;
  const bool lazy_combined = mode == 0 && c->theory.fp.bv_combination_enabled;
  if (engine == 1 && mode != 1)
    throw Exception("OFPBS requires eager FP engine (-theory.fp.mode=1)", true);
  if (engine == 2 && lazy_combined)
    throw Exception(
        "OFPBLS with lazy FP engine is supported only when bv combination "
        "disabled (-theory.fp.bv_combination_enabled=False)",
        true);
  if (engine == 2 && mode == 2)
    throw Exception("OFPBLS is not supported with the ACDCL FP T-Solver.",
                    true);
  if (engine == 0 && lazy_combined)
    throw Exception(
        "OMT-based optimization with lazy FP engine is supported only when "
        "bv combination disabled (-theory.fp.bv_combination_enabled=False)",
        true);
  if (engine == 0 && mode == 2)
    throw Exception(
        "OMT-based optimization is not supported with the ACDCL FP T-Solver.",
        true);
}

}  // namespace

int BoxEngine::check(iterator begin, iterator end) {
  if (!env->get_config()->debug.solver_enabled || begin == end) return -1;
  saved.reset();
  const int r = box_search(begin, end);
  if ((*begin)->search_was_sat()) env->load_objective_model(*begin, false);
  saved.reset();
  return r;
}

int BoxEngine::box_search(iterator begin, iterator end) {
  bool seen_sat = false, seen_unknown = false, seen_unsat = false;
  bool unclaimed = false, proceed = true;
  for (auto it = begin; it != end; ++it) {
    OptSearch* s = *it;
    if (!proceed) {
      close(s);
      continue;
    }
    if (!s->search_should_start() || !s->theory_solver_enabled()) continue;
    if (is_fp_objective(mgr, s)) check_fp_configuration(env->get_config());
    Engine* claimer = env->single_objective_engine_for(it);
    if (claimer == nullptr) {
      unclaimed = true;
      continue;
    }
    const int a = claimer->check(it);
    if (a == 1) seen_sat = true;
    if (a == -1) seen_unknown = true;
    if (a != 0) continue;
    seen_unsat = true;
    // After a floating-point objective the later ones are still optimised.
    proceed = is_fp_objective(mgr, s);
  }
  if (proceed && unclaimed) {
    std::vector<OptSearch*> copy(begin, end);
    const int engine = env->get_config()->box_engine;
    const int r = engine == 0   ? dpll_search(copy)
                  : engine == 1 ? incremental_search(copy, 0)
                                : incremental_search(copy, 1);
    if (r == 0) seen_unsat = true;
    if (r == 1) seen_sat = true;
    if (r == -1) seen_unknown = true;
  }
  if (seen_sat) return 1;
  if (seen_unknown || !seen_unsat) return -1;
  for (auto it = begin; it != end; ++it)
    if ((*it)->search_should_start()) close(*it);
  return 0;
}

void BoxEngine::shuffle(std::vector<OptSearch*>& copy) const {
  if (!env->get_config()->box_shuffle) return;
  for (std::size_t i = 1; i < copy.size(); ++i)
    std::swap(copy[i], copy[static_cast<std::size_t>(std::rand()) % (i + 1)]);
}

// Objectives that share the search hold at a strict value, which the
// others' cuts may have set short of the supremum; each is finished on its
// own afterwards.
int BoxEngine::dpll_search(std::vector<OptSearch*>& copy) {
  shuffle(copy);
  const bool shared = copy.size() > 1;
  auto hold = [&](bool h) {
    for (OptSearch* s : copy) s->set_hold_at_strict(h && shared);
  };
  hold(true);
  env->push_backtrack_point();
  DpllSolver* dpll = env->get_dpll_solver();
  dpll->optimization_set(copy.begin(), copy.end());
  int r;
  try {
    r = env->do_check();
  } catch (...) {
    env->get_dpll_solver()->optimization_unset();
    hold(false);
    throw;
  }
  dpll->optimization_unset();
  env->pop_backtrack_point();
  hold(false);
  std::vector<OptSearch*> held;
  for (OptSearch* s : copy) {
    if (!s->search_was_sat() || !s->search_should_continue()) continue;
    s->forget_step_lits();
    held.push_back(s);
  }
  if (held.empty() || r != 1) return r;
  return incremental_search(held, 0) == -1 ? -1 : r;
}

OptSearch* BoxEngine::next_objective(std::vector<OptSearch*>& copy,
                                     unsigned long limit) {
  shuffle(copy);
  for (OptSearch* s : copy) s->search_impose_limit_on_sat_steps(limit);
  for (OptSearch* s : copy)
    if (s->search_should_continue()) return s;
  return nullptr;
}

// One pass per objective (or per satisfiable step with the limit 1): the
// objective's search runs inside the SAT engine, and its model is handed to
// the other searches as a candidate. The answer is 1 when some search has a
// model, 0 when none has, -1 when a pass gave up.
int BoxEngine::incremental_search(std::vector<OptSearch*>& copy,
                                  unsigned long limit) {
  for (OptSearch* s : copy)
    if (s->search_should_start() && s->theory_solver_enabled())
      s->search_start();
  OptSearch* o = next_objective(copy, limit);
  while (o != nullptr) {
    std::vector<OptSearch*> one{o};
    DpllSolver* dpll = env->get_dpll_solver();
    dpll->optimization_set(one.begin(), one.end());
    env->push_backtrack_point();
    if (env->get_config()->box_branch_preference) {
      for (OptSearch* t : copy) {
        if (!t->search_should_continue()) continue;
        const Term_* label = mgr->make_constant(
            mgr->make_unique_symbol(".incr_dpll_", mgr->get_bool_type()));
        env->assert_formula(mgr->make_or(
            mgr->make_not(label), t->search_get_linear_step_term(false)));
        env->add_preferred_for_branching(label, l_True);
      }
    }
    int r;
    try {
      r = env->do_check();
    } catch (...) {
      env->get_dpll_solver()->optimization_unset();
      throw;
    }
    env->pop_backtrack_point();
    env->get_dpll_solver()->optimization_unset();
    for (OptSearch* t : copy) t->forget_step_lits();
    if (r == -1) return -1;
    if (r == 0) {
      if (o->search_was_sat()) {
        if (o->search_should_continue()) o->search_step_unsat();
      } else {
        for (OptSearch* t : copy)
          if (t->search_should_continue()) t->search_step_unsat();
      }
    } else if (o->get_model() != nullptr) {
      saved.save(o->get_model());
      saved.restore(env);
      for (OptSearch* t : copy) {
        if (t == o || !t->search_should_continue()) continue;
        const Term_* v = env->get_model_value(t->get_objective()->cost_term);
        t->candidate_optimum_store(v);
        t->search_step_sat(false);
      }
      for (OptSearch* t : copy) t->search_impose_limit_on_sat_steps(0);
    } else {
      for (OptSearch* t : copy) t->search_impose_limit_on_sat_steps(0);
    }
    o = next_objective(copy, limit);
  }
  for (OptSearch* s : copy)
    if (s->search_was_sat()) return 1;
  return 0;
}

}  // namespace drvk::opt
