#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "planner/model/numbers.h"

namespace vesko {
class Node;
class Plan;
class TimeTriggeredPlan;
namespace model {
class ActionImpl;
class InstanceImpl;
}  // namespace model
}  // namespace vesko

namespace vesko::model {

// The parts of a plan step that a compiler's mapping may change.
struct StepFields {
  std::shared_ptr<ActionImpl> action;
  std::vector<Node*> parameters;
  rational duration;
  bool has_duration;
  Node* post_condition;
  std::shared_ptr<InstanceImpl> instance;
};

using StepMap = std::function<void(StepFields&)>;

// A new plan of `plan`'s kind and environment with one step per step, each
// passed through `map`, at the same start time (time-triggered) or with the
// same delay and precedences (partial-order, new ids 1, 2, ... in the
// plan's step order). An empty pointer or another kind of plan raises
// InternalError `kind_error`.
std::shared_ptr<Plan> map_plan(const std::shared_ptr<Plan>& plan,
                               const StepMap& map,
                               const std::string& kind_error);

// The same for a time-triggered plan.
std::shared_ptr<TimeTriggeredPlan> map_time_triggered_plan(
    const TimeTriggeredPlan& plan, const StepMap& map);

}  // namespace vesko::model
