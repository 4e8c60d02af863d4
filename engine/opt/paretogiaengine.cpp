/*
 * Finds one Pareto point per check by improving a model until nothing dominates it.
 * incremental_check opens a level, runs first_step or next_step on the shuffled objectives, closes
 * the level and puts the saved model back. With several objectives both steps end in climb, which
 * adds its last cut to front; as the level is popped after the check, front is the memory that
 * next_step asserts again. A result other than 1 makes the next check begin anew.
 */
#include "engine/opt/paretogiaengine.h"

#include "engine/dpll/terminationtest.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

ParetoGiaEngine::ParetoGiaEngine(OptEnvironment* env) : ParetoEngine(env) {}

void ParetoGiaEngine::reset_search() {
  first = true;
  saved.reset();
}

void ParetoGiaEngine::notify_check() {
  if (env->get_config()->optimization.priority != 2) reset_search();
}

int ParetoGiaEngine::check(iterator begin, iterator end) {
  if (!env->get_config()->debug.solver_enabled) return -1;
  switch (env->get_config()->par_mode) {
    case 0:
      return incremental_check(begin, end);
    case 1:
      if (handler == nullptr)
        throw Environment::error(
            "pareto optimizer: pareto handler was not set.");
      return callback_check(begin, end, handler,
                            [&] { return incremental_check(begin, end); });
    default:
      return -1;
  }
}

int ParetoGiaEngine::incremental_check(iterator begin, iterator end) {
  // An exception may leave both this method's level and the one from climb open, so the handlers
  // pop down to this count.
  const std::size_t n = env->num_backtrack_points();
  std::vector<OptSearch*> r(begin, end);
  shuffle(r);
  try {
    env->push_backtrack_point();
    const int res = first ? first_step(r) : next_step(r);
    env->pop_backtrack_point();
    if (res == 1) {
      first = false;
      saved.restore(env);
    } else {
      first = true;
      env->reset_model();
      saved.reset();
    }
    // Runs after the model is restored, because the objectives take their values from it.
    restore_objectives(begin, end, res);
    return res;
  } catch (const TerminationTest::terminated& e) {
    env->set_interrupted();
    while (env->num_backtrack_points() > n) env->pop_backtrack_point();
    reset_search();
    throw TerminationTest::terminated(e.get_msg());
  } catch (const Exception& e) {
    while (env->num_backtrack_points() > n) env->pop_backtrack_point();
    reset_search();
    throw Exception(e.get_msg(), true);
  }
}

void ParetoGiaEngine::restart_searches(std::vector<OptSearch*>& r) {
  for (OptSearch* s : r) {
    s->reset();
    s->search_impose_limit_on_sat_steps(1);
  }
}

int ParetoGiaEngine::first_step(std::vector<OptSearch*>& r) {
  restart_searches(r);
  if (r.size() == 1) {
    const int res = env->do_box_optimize(r.begin(), r.end());
    if (res == 1) saved.save(r[0]->get_model());
    return res;
  }
  front = mgr->get_true_term();
  const int res = env->do_lex_optimize(r.begin(), r.end());
  if (res != 1) return res;
  return climb(r) ? 1 : -1;
}

int ParetoGiaEngine::next_step(std::vector<OptSearch*>& r) {
  // One objective has a single best value, so its front ends after the first point.
  if (r.size() == 1) return 0;
  restart_searches(r);
  env->assert_formula(front);
  env->reset_model();
  const int res = env->do_lex_optimize(r.begin(), r.end());
  if (res != 1) return res;
  return climb(r) ? 1 : -1;
}

bool ParetoGiaEngine::climb(std::vector<OptSearch*>& r) {
  env->push_backtrack_point();
  const Term_* better = nullptr;
  int res;
  do {
    // Saved before the cut is asserted, so when the cut proves unsatisfiable the last model, which
    // nothing dominates, is the one kept.
    saved.save(env->get_model_store());
    const Term_* none_worse = none_worse_cut(r, false);
    better = some_better_cut(r, false);
    env->assert_formula(mgr->make_and(none_worse, better));
    env->reset_model();
    restart_searches(r);
    res = env->do_lex_optimize(r.begin(), r.end());
  } while (res == 1);
  env->pop_backtrack_point();
  // From a point with costs 4 and 7, both minimised, better asks for a cost below 4 or one below
  // 7. The no-worse cuts went with the popped level, so later points may trade one objective for
  // another.
  front = mgr->make_and(front, better);
  return res != -1;
}

void ParetoGiaEngine::restore_objectives(iterator begin, iterator end, int r) {
  if (end - begin >= 2) {
    OptSearch::reset(begin, end);
    if (r != 0 && r != 1) return;
    for (auto it = begin; it != end; ++it) {
      OptSearch* s = *it;
      s->search_start();
      if (r == 1) {
        s->candidate_optimum_store(
            env->get_model_value(s->get_objective()->cost_term));
        s->search_step_sat(false);
      }
      // A closing unsatisfiable step ends a search that would otherwise still ask to continue.
      if (s->search_should_continue()) s->search_step_unsat();
    }
  } else if (end - begin == 1 && r == 0) {
    OptSearch* s = *begin;
    if (s->search_should_start()) {
      s->search_start();
      s->search_step_unsat();
    }
  }
}

}  // namespace drvk::opt
