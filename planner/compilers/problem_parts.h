#pragma once

#include <memory>
#include <vector>

namespace vesko::model {

class ConstantImpl;
class FluentImpl;
class InstanceImpl;
class ProblemInstanceImpl;
class UserTypeImpl;
struct MinimizeActionCost;
struct PlanQualityMetric;

// What a compiler that rewrites only actions and expressions carries over:
// the problem's fluents, constants, instances and user types in name order,
// its action-cost metric (empty when it has none) and its other metrics.
struct ProblemParts {
  std::vector<std::shared_ptr<FluentImpl>> fluents;
  std::vector<std::shared_ptr<ConstantImpl>> constants;
  std::vector<std::shared_ptr<InstanceImpl>> instances;
  std::vector<std::shared_ptr<UserTypeImpl>> user_types;
  std::shared_ptr<MinimizeActionCost> costs;
  std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
};

inline constexpr const char* kMultipleCostMetrics =
    "Multiple MINIMIZE_ACTION_COST metrics";

// The problem's fluents, constants, instances and user types alone, with no
// metrics.
ProblemParts problem_symbols(const ProblemInstanceImpl& p);

// Throws InternalError with `duplicate_costs` when the problem has two
// action-cost metrics.
ProblemParts problem_parts(const ProblemInstanceImpl& p,
                           const char* duplicate_costs = kMultipleCostMetrics);

// The problem's action-cost metric (empty when it has none); the other
// metrics are appended to `others` when it is given. Throws InternalError
// with `duplicate_costs` when the problem has two action-cost metrics.
std::shared_ptr<MinimizeActionCost> split_metrics(
    const ProblemInstanceImpl& p,
    std::vector<std::shared_ptr<PlanQualityMetric>>* others,
    const char* duplicate_costs = kMultipleCostMetrics);

}  // namespace vesko::model
