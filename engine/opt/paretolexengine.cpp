/*
 * Enumerates the Pareto front by one lexicographic optimisation per point, with up to two more
 * when an objective is unbounded. first_step sorts several objectives into bounded and unbounded;
 * front_step, which next_step uses too, optimises them in that order under front and then
 * strengthens front by the new point. The sorting and front last from check to check until
 * reset_search, while the solver level of a check is popped. A result other than 1 clears them, so
 * the following check starts with first_step.
 */
#include "engine/opt/paretolexengine.h"

#include <algorithm>

#include "engine/dpll/terminationtest.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

ParetoLexEngine::ParetoLexEngine(OptEnvironment* env) : ParetoEngine(env) {
  reset_search();
}

void ParetoLexEngine::reset_search() {
  first = true;
  saved.reset();
  front = mgr->get_true_term();
  bounded.clear();
  unbounded.clear();
}

void ParetoLexEngine::notify_check() {
  if (env->get_config()->optimization.priority != 2) reset_search();
}

int ParetoLexEngine::check(iterator begin, iterator end) {
  if (!env->get_config()->debug.solver_enabled) return -1;
  switch (env->get_config()->par_mode) {
    case 0:
      return incremental_check(begin, end);
    case 1:
      if (handler == nullptr)
        throw Environment::error(
            "pareto optimizer: pareto handler was not set.");
      // An earlier callback check may have been stopped midway by its handler; the reset makes
      // this one report the front from its first point.
      reset_search();
      return callback_check(begin, end, handler,
                            [&] { return incremental_check(begin, end); });
    default:
      return -1;
  }
}

int ParetoLexEngine::incremental_check(iterator begin, iterator end) {
  // reoptimize may have a second level open when an exception arrives, so the handlers pop down to
  // this count.
  const std::size_t n = env->num_backtrack_points();
  try {
    env->push_backtrack_point();
    const int r = first ? first_step(begin, end) : next_step(begin, end);
    env->pop_backtrack_point();
    if (r == 1) {
      first = false;
      saved.restore(env);
      return 1;
    }
    env->reset_model();
    reset_search();
    return r;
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

// Only a finished optimum tells whether an objective is unbounded, so a partial, approximate or
// missing result ends the check with an exception.
void ParetoLexEngine::validate_box_optimize_result(OptSearch* s) {
  switch (s->get_status()) {
    case OptSearch::sat_optimal:
      return;
    case OptSearch::unknown:
      throw Exception("pareto optimization: failed to optimize objective.",
                      true);
    case OptSearch::sat_partial:
    case OptSearch::sat_approx:
      throw Exception(
          "pareto optimization: partial/incomplete optimization unsupported.",
          true);
    default:
      throw Exception("pareto optimization: unsat when sat was expected.",
                      true);
  }
}

int ParetoLexEngine::first_step(iterator begin, iterator end) {
  if (end - begin == 1) {
    (*begin)->reset();
    const int r = env->do_box_optimize(begin, end);
    if (r == 1) saved.save((*begin)->get_model());
    return r;
  }
  std::vector<OptSearch*> arith;
  for (auto it = begin; it != end; ++it) {
    const Type* t = (*it)->get_objective()->term->get_type();
    // Bit-vector and floating-point types have finitely many values, so these objectives count as
    // bounded without a search of their own.
    if (mgr->is_bv_type(t) || mgr->is_fp_type(t))
      bounded.push_back(*it);
    else if (t == mgr->get_int_type() || t == mgr->get_real_type())
      arith.push_back(*it);
    else
      throw Exception("pareto engine: unsupported objective type.", true);
  }
  if (!arith.empty()) {
    OptSearch::reset(arith.begin(), arith.end());
    const int r = env->do_box_optimize(arith.begin(), arith.end());
    if (r == 0) return 0;
    if (r == -1) {
      reset_search();
      return -1;
    }
    for (OptSearch* s : arith) {
      validate_box_optimize_result(s);
      (s->value_is_unbounded(OptSearch::optimum) ? unbounded : bounded)
          .push_back(s);
    }
  }
  return front_step(begin, end);
}

int ParetoLexEngine::next_step(iterator begin, iterator end) {
  if (end - begin == 1) {
    (*begin)->reset();
    (*begin)->search_start();
    (*begin)->search_step_unsat();
    return 0;
  }
  return front_step(begin, end);
}

int ParetoLexEngine::reoptimize(std::vector<OptSearch*>& order, iterator begin,
                                iterator end, const Term_* cut) {
  env->push_backtrack_point();
  env->assert_formula(cut);
  env->reset_model();
  OptSearch::reset(begin, end);
  const int r = env->do_pareto_lex_optimize(order.begin(), order.end());
  // Saved while the level is still open, as front_step puts this model back after the pop.
  saved.save(env->get_model_store());
  env->pop_backtrack_point();
  if (r == -1) {
    reset_search();
    return -1;
  }
  if (r == 0)
    throw Exception("pareto engine: unsat when sat was expected.", true);
  return 1;
}

int ParetoLexEngine::front_step(iterator begin, iterator end) {
  // Only the bounded part is shuffled, so unbounded.back() is also the last of order, which a test
  // below relies on.
  std::vector<OptSearch*> order = bounded;
  shuffle(order);
  order.insert(order.end(), unbounded.begin(), unbounded.end());
  std::vector<OptSearch*> all(begin, end);
  env->assert_formula(front);
  env->reset_model();
  OptSearch::reset(begin, end);
  int r = env->do_pareto_lex_optimize(order.begin(), order.end());
  if (r == -1) {
    reset_search();
    return -1;
  }
  if (r == 0) return 0;
  auto is_unbounded = [](OptSearch* s) {
    return s->value_is_unbounded(OptSearch::optimum);
  };
  if (std::none_of(all.begin(), all.end(), is_unbounded)) {
    saved.save(env->get_model_store());
    front = mgr->make_and(front, some_better_cut(all, false));
    return 1;
  }
  // Optimises again among the models no worse than this one, which may give finite values to
  // objectives that were unbounded.
  const Term_* none_worse = none_worse_cut(all, false);
  if (reoptimize(order, begin, end, none_worse) == -1) return -1;
  std::vector<OptSearch*> now;
  for (OptSearch* s : unbounded)
    if (is_unbounded(s)) now.push_back(s);
  if (now.size() > 1) {
    reset_search();
    return -1;
  }
  if (now.empty()) {
    saved.restore(env);
    front = mgr->make_and(front, some_better_cut(all, false));
    return 1;
  }
  // A lone unbounded objective has to go last, so that the others are optimised before it. With
  // order a, u, v and u unbounded, the second run uses a, v, u; when it is already last, the
  // result stands.
  if (now[0] != unbounded.back()) {
    order.erase(std::find(order.begin(), order.end(), now[0]));
    order.push_back(now[0]);
    if (reoptimize(order, begin, end, none_worse) == -1) return -1;
  }
  saved.restore(env);
  // The unbounded objective is left out, having no finite optimum to improve on; later points must
  // be better in one of the others.
  front = mgr->make_and(front, some_better_cut(all, true));
  return 1;
}

}  // namespace drvk::opt
