#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "planner/model/numbers.h"
#include "planner/plans/plan.h"

namespace vesko {

class Node;

namespace model {
class ActionImpl;
class InstanceImpl;
}  // namespace model

// One step of a time-triggered plan: an action applied at an absolute start
// time. Shares its action and instance with the problem's model; the
// parameter and post-condition nodes belong to the environment.
struct TimeTriggeredStep {
  // A step with a duration (`has_duration` true).
  TimeTriggeredStep(const rational& start_time,
                    std::shared_ptr<model::ActionImpl> action,
                    const std::vector<Node*>& parameters,
                    const rational& duration, Node* post_condition,
                    std::shared_ptr<model::InstanceImpl> instance);
  // A step without a duration: `duration` is 0, `has_duration` false.
  TimeTriggeredStep(const rational& start_time,
                    std::shared_ptr<model::ActionImpl> action,
                    const std::vector<Node*>& parameters, Node* post_condition,
                    std::shared_ptr<model::InstanceImpl> instance);

  rational start_time;
  std::shared_ptr<model::ActionImpl> action;
  std::vector<Node*> parameters;  // in the order of the action's parameters
  rational duration;
  bool has_duration;
  Node* post_condition;  // null when there is none
  // The object whose action the step applies; empty for other actions.
  std::shared_ptr<model::InstanceImpl> instance;
};

// A plan whose steps carry absolute start times.
//
// Producers file a step under its own start time by appending it to
// `steps[step->start_time]`; consumers visit the start times in ascending
// order and, under one time, the steps in filing order. No start time is
// present without a step.
class TimeTriggeredPlan : public Plan {
 public:
  using StepList = std::vector<std::shared_ptr<TimeTriggeredStep>>;
  using Steps = std::map<rational, StepList>;

  explicit TimeTriggeredPlan(Environment& env);
  // A plan of `plan`'s environment with `plan`'s steps: a time-triggered plan
  // is copied, sharing its step objects; a partial-order plan is scheduled
  // at minimum makespan, dependent steps separated by the option
  // "plan-epsilon". Throws InternalError for an empty pointer or another
  // kind of plan, and TemporalNetworkIsUnsat for an unschedulable plan.
  explicit TimeTriggeredPlan(std::shared_ptr<Plan> plan);

  std::uint64_t size() const override;
  std::string kind() const override;
  // One line per step, "TIME: [OBJECT.]ACTION(P1, P2) [DURATION]", the
  // bracket only for steps with a duration. Times and durations are exact
  // ("n" or "n/d") when the option "rational-precision" is set, else rounded
  // to two decimals and written as doubles in the stream's format.
  std::ostream& print(std::ostream& out) const override;

  Steps steps;
};

}  // namespace vesko
