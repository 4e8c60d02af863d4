/*
 * Collects the pieces of a problem that a compiler passes through unchanged. `problem_parts`
 * builds on `problem_symbols` for the symbols and on `split_metrics` to set the action-cost metric
 * apart from the rest.
 */
#include "planner/compilers/problem_parts.h"

#include "planner/model/errors.h"
#include "planner/model/problem_instance.h"

namespace vesko::model {

ProblemParts problem_symbols(const ProblemInstanceImpl& p) {
  ProblemParts parts;
  for (const auto& [name, x] : p.fluents()) parts.fluents.push_back(x);
  for (const auto& [name, x] : p.constants()) parts.constants.push_back(x);
  for (const auto& [name, x] : p.instances()) parts.instances.push_back(x);
  for (const auto& [name, x] : p.user_types()) parts.user_types.push_back(x);
  return parts;
}

ProblemParts problem_parts(const ProblemInstanceImpl& p,
                           const char* duplicate_costs) {
  ProblemParts parts = problem_symbols(p);
  parts.costs = split_metrics(p, &parts.metrics, duplicate_costs);
  return parts;
}

std::shared_ptr<MinimizeActionCost> split_metrics(
    const ProblemInstanceImpl& p,
    std::vector<std::shared_ptr<PlanQualityMetric>>* others,
    const char* duplicate_costs) {
  std::shared_ptr<MinimizeActionCost> costs;
  for (const auto& m : p.metrics()) {
    if (m->kind != MINIMIZE_ACTION_COST) {
      // With `others` null the caller wants just the cost metric, and the remaining ones are
      // passed over.
      if (others != nullptr) others->push_back(m);
      continue;
    }
    if (costs != nullptr) throw InternalError(duplicate_costs);
    // The `kind` tag tested above is what justifies the unchecked cast.
    costs = std::static_pointer_cast<MinimizeActionCost>(m);
  }
  return costs;
}

}  // namespace vesko::model
