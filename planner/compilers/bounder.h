#pragma once

#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "planner/compilers/basic_transformer.h"

namespace vesko::model {

// Fixes the instances of a flat problem to those of a bounding problem.
// An instance of the bounding problem is active when the input has one of
// that name. Each user type T gets the boolean constant "_is_active_T"
// over its instances (its subtypes' included), every action requires its
// user-typed parameters to be active at its start, and every ground fluent
// over an inactive instance gets a default value at the start. Only whole
// plans map back.
class Bounder : public BasicTransformer {
 public:
  Bounder(const std::shared_ptr<ProblemInstanceImpl>& problem,
          std::shared_ptr<ProblemInstanceImpl> bounding_problem);
  ~Bounder() override;

  // Operands of post-conditions on fluents over inactive instances are
  // dropped.
  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  // "Not supported!".
  Step map_back(std::shared_ptr<InstanceImpl> instance,
                std::shared_ptr<ActionImpl> action,
                std::vector<Node*> parameters) const override;
  std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const override;
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override;
  void do_computation() override;

 private:
  std::shared_ptr<ProblemInstanceImpl> bounding_problem_;
  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      bounded_to_input_action_;
  std::set<std::shared_ptr<InstanceImpl>> added_instances_;
};

}  // namespace vesko::model
