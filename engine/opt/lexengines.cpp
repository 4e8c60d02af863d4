// The two lexicographic engines share one wrapper: one backtrack point
// around the search, so that every cut is gone afterwards, and the best
// model found installed in the environment, also after an interruption.
//
// Unified search: after each model with values v_i, fresh labels
// l_0 .. l_{n-1} of that pass, l_n = false and l_0 asserted:
//   (or (not l_i) (and (not-worse_i v_i) (or (better_i v_i) l_{i+1})))
// so the next model must be not worse in o_0 and either better in o_0 or,
// through l_1, not worse in o_1, and so on: lexicographically better.

#include "engine/opt/lexengines.h"

#include <string>

#include "engine/dpll/terminationtest.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

namespace {

// Runs `search` inside one backtrack point of `env`; afterwards the saved
// model (or none) is the environment's.
template <class F>
int lex_wrapper(OptEnvironment* env, SavedModel& saved, F&& search) {
  const std::size_t depth = env->num_backtrack_points();
  if (!env->get_config()->debug.solver_enabled) return -1;
  saved.reset();
  try {
    env->push_backtrack_point();
    const int r = search();
    env->pop_backtrack_point();
    if (!saved.empty())
      saved.restore(env);
    else
      env->reset_model();
    return r;
  } catch (const TerminationTest::terminated& e) {
    env->set_interrupted();
    while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
    if (!saved.empty()) saved.restore(env);
    throw TerminationTest::terminated(e.get_msg());
  } catch (const Exception& e) {
    while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
    throw Exception(e.get_msg(), true);
  }
}

const Term_* value_in_model(OptEnvironment* env, OptSearch* s) {
  return env->get_model_value(s->get_objective()->cost_term);
}

}  // namespace

int UniLexEngine::check(iterator begin, iterator end) {
  return lex_wrapper(env, saved, [&] { return search(begin, end); });
}

int UniLexEngine::search(iterator begin, iterator end) {
  int r;
  for (;;) {
    r = env->do_check();
    if (r != 1) break;
    saved.save(env->get_model_store());
    // Labels of this pass only: a chain shared by all passes would keep
    // the cuts of later objectives made under worse values of earlier
    // ones, and cut off the optimum.
    std::vector<const Term_*> labels;
    for (auto it = begin; it != end; ++it)
      labels.push_back(mgr->make_constant(mgr->make_unique_symbol(
          ".unilex_" + std::to_string(labels.size()), mgr->get_bool_type())));
    labels.push_back(mgr->get_false_term());
    std::vector<const Term_*> steps;
    std::size_t i = 0;
    for (auto it = begin; it != end; ++it, ++i) {
      OptSearch* s = *it;
      const Term_* v = value_in_model(env, s);
      const Term_* step =
          mgr->make_and(s->make_not_worse_than(v),
                        mgr->make_or(s->make_better_than(v), labels[i + 1]));
      steps.push_back(mgr->make_or(mgr->make_not(labels[i]), step));
    }
    // Drop the model before the new formulas come in: it satisfies the
    // old ones only, and its final check would read it against these.
    env->reset_model();
    env->assert_formula(labels[0]);
    for (const Term_* f : steps) env->assert_formula(f);
  }
  if (saved.empty()) return r;
  saved.restore(env);
  for (auto it = begin; it != end; ++it) {
    OptSearch* s = *it;
    s->search_start();
    s->candidate_optimum_store(value_in_model(env, s));
    s->search_step_sat(false);
    // A last check that gave up proves nothing: the searches stay partial.
    if (r == 0 && s->search_should_continue()) s->search_step_unsat();
  }
  return r == 0 ? 1 : -1;
}

int IteLexEngine::wrapped(iterator begin, iterator end, bool pareto) {
  return lex_wrapper(env, saved, [&] { return search(begin, end, pareto); });
}

int IteLexEngine::search(iterator begin, iterator end, bool pareto) {
  const int first = env->do_check();
  if (begin == end) return first;
  if (first == 0) {
    for (auto it = begin; it != end; ++it) {
      (*it)->search_start();
      (*it)->search_step_unsat();
    }
    return 0;
  }
  for (auto it = begin; it != end; ++it) {
    OptSearch* s = *it;
    const int r = env->do_box_optimize(it, it + 1);
    if (r == -1) return -1;
    if (r == 0) {
      for (auto later = it + 1; later != end; ++later) {
        (*later)->search_start();
        (*later)->search_step_unsat();
      }
      return 0;
    }
    saved.save(s->get_model());
    saved.restore(env);
    if (!pareto && s->value_is_unbounded(OptSearch::optimum)) return 1;
    const Term_* v = value_in_model(env, s);
    const Term_* fix =
        mgr->make_and(s->make_not_worse_than(v), s->make_not_better_than(v));
    const Term_* bound = nullptr;
    if (it + 1 != end) {
      OptSearch* next = *(it + 1);
      bound = next->make_not_worse_than(value_in_model(env, next));
    }
    env->assert_formula(fix);
    if (bound != nullptr) env->assert_formula(bound);
  }
  return 1;
}

}  // namespace drvk::opt
