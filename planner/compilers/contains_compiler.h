#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/model/node.h"

namespace vesko::model {

// Removes the contains statements of a problem (a condition that must hold
// at some instant of a window). Each becomes an active fluent, true while
// the window is open, a goal fluent, set by an auxiliary action of duration
// 1 that can run only inside the window, after the statements ordered
// before it, and when the condition holds, and the goal that the goal fluent
// be true at the end. Statements bounded by a contains label are rewritten
// over that label's goal fluent. Plans map back by dropping the auxiliary
// steps; no other mapping is supported.
class ContainsCompiler : public BasicTransformer {
 public:
  explicit ContainsCompiler(
      const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~ContainsCompiler() override;

  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  // Not supported: "Not implemented yet!".
  Step map_back(std::shared_ptr<InstanceImpl> instance,
                std::shared_ptr<ActionImpl> action,
                std::vector<Node*> parameters) const override;
  // Not supported: "Not implemented yet!".
  std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const override;
  // Not supported: "Not supported!".
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override;
  void do_computation() override;

 private:
  Node* filter_post_condition(Node* post) const;

  std::unordered_set<std::shared_ptr<ActionImpl>> contains_actions_;
  std::unordered_set<Node*> contains_fluents_;
};

}  // namespace vesko::model
