#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/grounding_helpers.h"

namespace vesko::model {

class ExpressionSubstituter;
struct MinimizeActionCost;

// Replaces every action of a flat problem by one ground action per
// combination of values of its finite-domain parameters (booleans, bounded
// integers, rationals with equal bounds, user types with their subtypes'
// instances); open parameters stay parameters. With `ground_fluents` the
// top-level fluents and constants with finite-domain parameters are
// grounded as well; with `prune_actions` a combination whose condition
// simplifies to false, or that assigns one fluent twice at one time point,
// is dropped. A combination that meets a constant without a value is always
// dropped.
//
// Ground objects are named "<lifted>_<n>", n counting from 0 per lifted
// object; a name the input already uses is extended ("at_1at_2").
class Grounder : public BasicTransformer {
 public:
  using LiftedAction =
      std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>>;

  Grounder(const std::shared_ptr<ProblemInstanceImpl>& problem,
           bool ground_fluents, bool prune_actions);
  ~Grounder() override;

  // Ground steps become lifted steps with their full parameter lists; the
  // post-conditions' ground fluents go back to lifted references.
  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  Step map_back(std::shared_ptr<InstanceImpl> instance,
                std::shared_ptr<ActionImpl> action,
                std::vector<Node*> parameters) const override;
  // Only for a step whose action has no open parameters.
  std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const override;
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override;
  void do_computation() override;

  const std::unordered_map<std::shared_ptr<ActionImpl>, LiftedAction>&
  ground_to_lifted_action() const {
    return ground_to_lifted_action_;
  }

 private:
  // The values of each finite-domain parameter of `params`, in order; the
  // positions of those parameters are appended to `finite`.
  std::vector<std::vector<Node*>> domains(
      const std::vector<std::shared_ptr<ParameterImpl>>& params,
      std::vector<std::size_t>& finite) const;
  // `lifted`_`counter`, made unique against the input's names; with
  // `may_clash` false no input name begins with `lifted`_ and none is
  // looked up.
  std::string ground_name(const std::string& lifted, std::size_t& counter,
                          bool may_clash) const;
  void ground_fluents(std::vector<std::shared_ptr<FluentImpl>>& fluents);
  void ground_constants(std::vector<std::shared_ptr<ConstantImpl>>& constants);
  void ground_action(
      const std::shared_ptr<ActionImpl>& action,
      const ExpressionSimplifier& simplifier,
      const FunApplySubstituter& fun_apply,
      const MinimizeActionCost* cost_metric,
      std::vector<std::shared_ptr<ActionImpl>>& actions,
      std::unordered_map<std::shared_ptr<ActionImpl>, Node*>& costs);
  // (lifted action, full parameter values) of a ground step.
  LiftedAction lifted_step(const std::shared_ptr<ActionImpl>& action,
                           const std::vector<Node*>& parameters,
                           const char* unknown) const;

  bool ground_fluents_;
  bool prune_actions_;
  std::size_t action_counter_ = 0;
  std::size_t fluent_counter_ = 0;
  std::size_t constant_counter_ = 0;
  std::unordered_map<std::shared_ptr<ActionImpl>, LiftedAction>
      ground_to_lifted_action_;
  GroundTable<ActionImpl, std::shared_ptr<ActionImpl>> lifted_to_ground_action_;
  GroundFluentTable lifted_to_ground_fluent_;
  GroundConstantTable lifted_to_ground_constant_;
  std::unordered_map<Node*, Node*> ground_to_lifted_fluent_ref_;
};

}  // namespace vesko::model
