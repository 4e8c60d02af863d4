#pragma once

#include <memory>
#include <unordered_map>

#include "planner/compilers/basic_transformer.h"

namespace vesko::model {

class FluentImpl;

// Removes finite set types. A set-typed fluent or constant S(p1..pn) over
// elements of T becomes the Boolean S(st, p1..pn), true exactly for the
// members st of S(p1..pn); every expression of the problem is rewritten over
// them and simplified, and every action is rebuilt (same name, copies of its
// parameters; set-typed parameters stay). Plans map one step to one step;
// mapped back, element facts of a post-condition become set values again.
class SetCompiler : public BasicTransformer {
 public:
  explicit SetCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~SetCompiler() override;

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

 private:
  using ActionMap = std::unordered_map<std::shared_ptr<ActionImpl>,
                                       std::shared_ptr<ActionImpl>>;

  const std::shared_ptr<ActionImpl>& old_action(
      const std::shared_ptr<ActionImpl>& a) const;
  // The post-condition of a compiled step stated over the set fluents.
  Node* rewrite_post_condition(Node* post) const;

  ActionMap new_to_old_;
  ActionMap old_to_new_;
  std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>
      new_to_old_fluents_;
};

}  // namespace vesko::model
