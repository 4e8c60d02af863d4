#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/fresh_names.h"

namespace vesko::model {

class FluentImpl;

// Builds the relaxed problem of the temporal heuristics: each action of a
// flat problem becomes a cycle of step actions, one per group of its
// conditions or effects in the order of the moments at which they fall,
// chained by Boolean fluents _f_<k>_<action> (step k needs chain fluent k at
// its start and passes the turn to step k mod n + 1 at its end). Step
// actions have no duration. Timed effects of the problem become actions
// without condition. No plan maps through it.
class TemporallyAwareRelaxer : public BasicTransformer,
                               protected FreshActionNames {
 public:
  using FluentTable =
      std::unordered_map<std::shared_ptr<ActionImpl>,
                         std::unordered_map<unsigned long, Node*>>;
  using ActionTable =
      std::unordered_map<std::shared_ptr<ActionImpl>,
                         std::vector<std::shared_ptr<ActionImpl>>>;
  using FreshActionNames::get_action_fresh_name;

  explicit TemporallyAwareRelaxer(
      const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~TemporallyAwareRelaxer() override;

  // None supported: "Map back not implemented!", "Map forward not
  // implemented!", "Not supported!".
  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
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

  // The relaxation's parts, for a caller that needs no problem built: the
  // step actions and the timed-effect actions in name order (the order of
  // the output problem's table), and the input's statements that stay. The
  // chain fluents live as long as the relaxer.
  const std::vector<std::shared_ptr<ActionImpl>>& relaxed_actions();
  const std::vector<Node*>& relaxed_expressions();

  // For each input action, chain fluent k (from 1) by number.
  const FluentTable& get_new_fluent() const { return new_fluent_; }
  // For each input action, its step actions in chain order.
  const ActionTable& get_new_action() const { return new_action_; }

 private:
  // Fills the parts below and the two tables, once.
  void relax();
  // Sorts `actions_` by name: first the steps, made from the input actions
  // at the places `step_origin` gives, then the timed-effect actions.
  void sort_by_name(const std::vector<std::size_t>& step_origin);

  bool relaxed_ = false;
  std::vector<std::shared_ptr<ActionImpl>> actions_;
  std::vector<std::shared_ptr<FluentImpl>> chain_fluents_;
  std::vector<Node*> expressions_;
  FluentTable new_fluent_;
  ActionTable new_action_;
};

}  // namespace vesko::model
