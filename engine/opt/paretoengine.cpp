/*
 * Builds the cuts and the callback loop shared by the Pareto engines. Both cuts compare cost terms
 * with their values in the environment's current model, so they must be built before that model is
 * dropped. callback_check repeats a one-point search until the front ends, the handler stops it or
 * the search gives up.
 */
#include "engine/opt/paretoengine.h"

#include <cstdlib>

#include "engine/env/environment.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

const Term_* ParetoEngine::none_worse_cut(const std::vector<OptSearch*>& r,
                                          bool skip_unbounded) {
  const Term_* cut = mgr->get_true_term();
  bool any = false;
  for (OptSearch* s : r) {
    if (skip_unbounded && s->value_is_unbounded(OptSearch::optimum)) continue;
    const Term_* v = env->get_model_value(s->get_objective()->cost_term);
    cut = mgr->make_and(cut, s->make_not_worse_than(v));
    any = true;
  }
  // With every search skipped the conjunction would be plain true and exclude nothing, hence the
  // false term.
  return any ? cut : mgr->get_false_term();
}

const Term_* ParetoEngine::some_better_cut(const std::vector<OptSearch*>& r,
                                           bool skip_unbounded) {
  const Term_* cut = mgr->get_false_term();
  for (OptSearch* s : r) {
    if (skip_unbounded && s->value_is_unbounded(OptSearch::optimum)) continue;
    const Term_* v = env->get_model_value(s->get_objective()->cost_term);
    cut = mgr->make_or(cut, s->make_better_than(v));
  }
  return cut;
}

void ParetoEngine::shuffle(std::vector<OptSearch*>& r) {
  // Position i swaps with one of 0 to i; at i = 2 the remainder by 3 picks 0, 1 or 2.
  for (std::size_t i = 1; i < r.size(); ++i)
    std::swap(r[i], r[static_cast<std::size_t>(std::rand()) % (i + 1)]);
}

int ParetoEngine::callback_check(iterator begin, iterator end,
                                 OptModelFoundHook* handler,
                                 const std::function<int()>& incremental) {
  int r = incremental();
  if (r != 1) return r;
  while (r == 1) {
    if (!(*handler)(begin, end, env->model_begin(), env->model_end())) return 1;
    // As a check does before the engine runs.
    OptSearch::reset(begin, end);
    r = incremental();
  }
  if (r == -1) return -1;
  // The front ran out after at least one reported point, so the answer is still 1.
  OptSearch::reset(begin, end);
  return 1;
}

}  // namespace drvk::opt
