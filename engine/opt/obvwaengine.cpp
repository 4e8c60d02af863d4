// Weak assumptions: the SAT engine optimises the objective inside one
// check, steered by the bit phases, with the linear strategy. Whatever the
// check answers, a search that found a model holds its outcome; without a
// model the answer is the check's (0 for an unsatisfiable formula).

#include "engine/opt/obvwaengine.h"

#include "engine/opt/objective.h"

#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/terminationtest.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

bool OBVWAEngine::should_handle(iterator it) {
  const Term_* t = (*it)->get_objective()->term;
  return mgr->is_bv_type(t->get_type()) &&
         env->get_config()->theory.bv.opt_engine == 1;
}

int OBVWAEngine::check(iterator begin, iterator) {
  const std::size_t n = env->num_backtrack_points();
  Configuration* c = env->get_config();
  const int strategy = c->dpll.opt_strategy;
  const bool branch = c->theory.bv.opt_branch_preference;
  const bool polarity = c->theory.bv.opt_polarity;
  auto restore = [&] {
    c->dpll.opt_strategy = strategy;
    c->theory.bv.opt_branch_preference = branch;
    c->theory.bv.opt_polarity = polarity;
  };
  auto pop_back = [&] {
    while (env->num_backtrack_points() > n) env->pop_backtrack_point();
  };
  try {
    env->push_backtrack_point();
    c->dpll.opt_strategy = 0;
    c->theory.bv.opt_branch_preference = true;
    c->theory.bv.opt_polarity = true;
    const int r = do_obvwa_search(begin);
    restore();
    env->pop_backtrack_point();
    return r;
  } catch (const TerminationTest::terminated& e) {
    restore();
    env->set_interrupted();
    pop_back();
    throw TerminationTest::terminated(e.get_msg());
  } catch (const Exception& e) {
    restore();
    pop_back();
    throw Exception(e.get_msg(), true);
  }
}

int OBVWAEngine::do_obvwa_search(iterator it) {
  OptSearch* s = *it;
  // The phases steer the cost term only where a formula holds it: one that
  // no assertion names would keep whatever value the model gives it. The
  // tie holds the cost term, and its fresh flag keeps it always true.
  const auto* o = static_cast<const BvObjective*>(s->get_objective());
  const Term_* flag = mgr->make_constant(
      mgr->make_unique_symbol(".obvwa_tie", mgr->get_bool_type()));
  env->assert_formula(mgr->make_or(
      flag, mgr->make_equal(o->cost_term, mgr->make_bv_number(0, o->width))));
  env->clear_preferred_for_branching();
  DpllSolver* dpll = env->get_dpll_solver();
  dpll->optimization_set(it, it + 1);
  int r;
  try {
    env->push_backtrack_point();
    s->search_impose_limit_on_sat_steps(1);
    r = env->do_check();
    s->search_impose_limit_on_sat_steps(0);
    if (s->search_should_continue()) s->search_step_unsat();
    env->pop_backtrack_point();
  } catch (...) {
    dpll->optimization_unset();
    throw;
  }
  dpll->optimization_unset();
  // A search that found no model reports the check's own answer.
  if (s->search_was_sat()) return 1;
  return r == 0 ? 0 : -1;
}

}  // namespace drvk::opt
