#pragma once

#include <vector>

#include "engine/opt/paretoengine.h"

namespace drvk::opt {

// One lexicographic optimisation per Pareto point, in a random order of the
// bounded objectives followed by the unbounded ones; the front cut asks
// every later point to be better than each point found in some objective.
// Arithmetic objectives are first optimised alone to tell the unbounded
// ones apart.
class ParetoLexEngine : public ParetoEngine {
 public:
  explicit ParetoLexEngine(OptEnvironment* env);

  void notify_check() override;
  void notify_assert_formula() override { reset_search(); }
  void notify_assert_objective() override { reset_search(); }
  void notify_assert_soft_formula() override { reset_search(); }
  void notify_push_backtrack_point() override { reset_search(); }
  void notify_pop_backtrack_point() override { reset_search(); }
  void reset() override { reset_search(); }
  int check(iterator begin, iterator end) override;
  void set_pareto_model_handler(OptModelFoundHook* h) override { handler = h; }

 private:
  void reset_search();
  int incremental_check(iterator begin, iterator end);
  int first_step(iterator begin, iterator end);
  int next_step(iterator begin, iterator end);
  int front_step(iterator begin, iterator end);
  // Re-optimises `order` under `cut`, keeping the model: 1, or -1 (search
  // reset done); throws when unsatisfiable.
  int reoptimize(std::vector<OptSearch*>& order, iterator begin, iterator end,
                 const Term_* cut);
  void validate_box_optimize_result(OptSearch* s);

  bool first = true;
  const Term_* front = nullptr;
  std::vector<OptSearch*> bounded;
  std::vector<OptSearch*> unbounded;
  SavedModel saved;
  OptModelFoundHook* handler = nullptr;
};

}  // namespace drvk::opt
