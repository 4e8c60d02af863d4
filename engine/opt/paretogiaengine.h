#pragma once

#include <vector>

#include "engine/opt/paretoengine.h"

namespace drvk::opt {

// Guided improvement: a model is climbed to a Pareto point by asking, again
// and again, for a model no worse in every objective and better in one;
// the front cut then asks every later point to be better than each point
// found in some objective.
class ParetoGiaEngine : public ParetoEngine {
 public:
  explicit ParetoGiaEngine(OptEnvironment* env);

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
  int first_step(std::vector<OptSearch*>& r);
  int next_step(std::vector<OptSearch*>& r);
  // Climbs from the environment's model; false when a check gave up.
  bool climb(std::vector<OptSearch*>& r);
  void restart_searches(std::vector<OptSearch*>& r);
  void restore_objectives(iterator begin, iterator end, int r);

  bool first = true;
  const Term_* front = nullptr;
  SavedModel saved;
  OptModelFoundHook* handler = nullptr;
};

}  // namespace drvk::opt
