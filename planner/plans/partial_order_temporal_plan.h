#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "planner/model/numbers.h"
#include "planner/plans/plan.h"

namespace vesko {

class Node;

namespace model {
class ActionImpl;
class InstanceImpl;
}  // namespace model

// One step of a partial-order temporal plan: an action that starts `delay`
// after all its predecessors have ended. Ownership as for
// TimeTriggeredStep.
struct POTStep {
  // A step with a duration (`has_duration` true).
  POTStep(std::uint64_t id, const rational& delay,
          std::shared_ptr<model::ActionImpl> action,
          const std::vector<Node*>& parameters, const rational& duration,
          Node* post_condition, std::shared_ptr<model::InstanceImpl> instance);
  // A step without a duration: `duration` is 0, `has_duration` false. A
  // compiler that knows how long such a step may last sets `duration` to
  // that span, which scheduling keeps free and the text does not show.
  POTStep(std::uint64_t id, const rational& delay,
          std::shared_ptr<model::ActionImpl> action,
          const std::vector<Node*>& parameters, Node* post_condition,
          std::shared_ptr<model::InstanceImpl> instance);

  rational delay;
  std::shared_ptr<model::ActionImpl> action;
  std::vector<Node*> parameters;  // in the order of the action's parameters
  rational duration;
  bool has_duration;
  Node* post_condition;  // null when there is none
  std::uint64_t id;      // 1, 2, 3, ... in the order added to its plan
  std::shared_ptr<model::InstanceImpl> instance;
};

// A plan of steps without absolute times, ordered by precedences: a step
// starts only after each of its predecessors has ended. Steps are never
// removed; every step has an entry in `precedences`.
//
// `steps` and `precedences` are hashed by address; print() and the
// conversions visit steps, and predecessors within a step, by ascending id
// so that their output does not depend on addresses.
class POTPlan : public Plan {
 public:
  using StepPtr = std::shared_ptr<POTStep>;
  using StepSet = std::unordered_set<StepPtr>;

  explicit POTPlan(Environment& env);
  // A plan of `plan`'s environment: a partial-order plan is copied with new
  // step objects and the same precedences; a time-triggered plan gives one
  // unordered step per step, its start time as the delay. Throws
  // InternalError for an empty pointer or another kind of plan.
  explicit POTPlan(std::shared_ptr<Plan> plan);

  std::uint64_t size() const override;
  std::string kind() const override;
  // "Steps to execute:", one line " ID) [OBJECT.]ACTION(P1, P2)" per step
  // with " with delay D" for a positive delay and " with duration D" for a
  // step with a duration, then "Subject to:" and " ID > P1, P2" for every
  // step with predecessors.
  std::ostream& print(std::ostream& out) const override;

  // Adds a step with a duration, numbered size() + 1, without predecessors.
  StepPtr add_step(const rational& delay,
                   std::shared_ptr<model::ActionImpl> action,
                   const std::vector<Node*>& parameters,
                   const rational& duration, Node* post_condition,
                   std::shared_ptr<model::InstanceImpl> instance);
  // Records that `first` ends before `second` starts. Throws InternalError
  // when either is not a step of this plan.
  void add_precedence(StepPtr first, StepPtr second);
  // The steps not in `done` whose predecessors are all in `done`, by
  // ascending id.
  std::vector<StepPtr> schedulable_steps(StepSet done) const;
  // The predecessors of `step`; throws InternalError when it has no entry.
  const StepSet& predecessors(const StepPtr& step) const;
  // The steps by ascending id.
  std::vector<StepPtr> ordered_steps() const;

  StepSet steps;
  std::unordered_map<StepPtr, StepSet> precedences;
};

}  // namespace vesko
