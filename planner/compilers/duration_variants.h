#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/fresh_names.h"

namespace vesko::model {

// Base of the compilers that replace actions by duration variants: each
// output action stands for one input action over the durations where its
// duration condition holds (true: whatever the duration). Plans map step
// by step; mapped forward, a step goes to the first variant whose condition
// holds for its duration. An input action that the tables do not list is
// carried over as it is: its one variant is itself, whatever the duration.
class DurationVariantCompiler : public BasicTransformer,
                                protected FreshActionNames {
 public:
  using FreshActionNames::get_action_fresh_name;
  using Variants = std::vector<std::pair<std::shared_ptr<ActionImpl>, Node*>>;

  explicit DurationVariantCompiler(
      const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~DurationVariantCompiler() override;

  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  Step map_back(std::shared_ptr<InstanceImpl> instance,
                std::shared_ptr<ActionImpl> action,
                std::vector<Node*> parameters) const override;
  // Every variant of the action with its condition, in the order made.
  std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const override;
  // Raises InternalError when no variant admits a step's duration.
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override;

 protected:
  const std::shared_ptr<ActionImpl>& old_action(
      const std::shared_ptr<ActionImpl>& a) const;
  // The variants of input action `a`; InternalError for another action.
  Variants variants_of(const std::shared_ptr<ActionImpl>& a) const;
  // Whether `a` is an action of the input problem that the tables do not
  // list.
  bool is_carried_over(const std::shared_ptr<ActionImpl>& a) const;
  // The input problem's actions in name order.
  std::vector<std::shared_ptr<ActionImpl>> input_actions() const;
  // When `actions` are the input's in name order and the input has no cost
  // metric, the output made of the input's parts would be the input itself,
  // which the factory holds as the one problem of its content: it is taken
  // as it is. Whether it was.
  bool keep_input_problem(const std::vector<std::shared_ptr<ActionImpl>>& actions);

  // The variants made and, for an input action that has an entry, the
  // output actions standing for it (itself when carried over).
  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      new_to_old_;
  std::unordered_map<std::shared_ptr<ActionImpl>, Variants> old_to_new_;
};

}  // namespace vesko::model
