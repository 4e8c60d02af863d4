#include "planner/compilers/problem_parts.h"

#include "planner/model/errors.h"
#include "planner/model/problem_instance.h"

namespace vesko::model {

ProblemParts problem_parts(const ProblemInstanceImpl& p,
                           const char* duplicate_costs) {
  ProblemParts parts;
  for (const auto& [name, x] : p.fluents()) parts.fluents.push_back(x);
  for (const auto& [name, x] : p.constants()) parts.constants.push_back(x);
  for (const auto& [name, x] : p.instances()) parts.instances.push_back(x);
  for (const auto& [name, x] : p.user_types()) parts.user_types.push_back(x);
  for (const auto& m : p.metrics()) {
    if (m->kind != MINIMIZE_ACTION_COST) {
      parts.metrics.push_back(m);
      continue;
    }
    if (parts.costs != nullptr) throw InternalError(duplicate_costs);
    parts.costs = std::static_pointer_cast<MinimizeActionCost>(m);
  }
  return parts;
}

}  // namespace vesko::model
