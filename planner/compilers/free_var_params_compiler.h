#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/model/expression_free_vars.h"

namespace vesko::model {

// The function applications of an expression: every fluent reference and
// every constant reference with arguments, at any depth.
class ExpressionFunApply : public ExpressionFreeVars {
 public:
  explicit ExpressionFunApply(Environment& env) : ExpressionFreeVars(env) {}
  ~ExpressionFunApply() override = default;

  NodeSet walk_fluent_reference(Node* e) const override;
  NodeSet walk_constant_reference(Node* e) const override;
};

// Removes nested state reads from the actions of a flat problem without
// metrics. Each fluent reference read as an argument of another reference,
// or read by the value of a Boolean assignment, becomes a new parameter
// _p0, _p1, ... (the deepest reference first), with the condition
// `reference == parameter` at the interval where it is read. Actions that
// need none pass as the same objects. Plans map back only; the added
// parameters' values are dropped.
class FreeVarParamsCompiler : public BasicTransformer {
 public:
  explicit FreeVarParamsCompiler(
      const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~FreeVarParamsCompiler() override;

  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  Step map_back(std::shared_ptr<InstanceImpl> instance,
                std::shared_ptr<ActionImpl> action,
                std::vector<Node*> parameters) const override;
  // Not supported: raise InternalError "Not supported!".
  std::vector<ForwardStep> map_forward(
      std::shared_ptr<InstanceImpl> instance,
      std::shared_ptr<ActionImpl> action,
      std::vector<Node*> parameters) const override;
  std::shared_ptr<TimeTriggeredPlan> map_forward(
      std::shared_ptr<TimeTriggeredPlan> plan) const override;
  void do_computation() override;

 private:
  const std::shared_ptr<ActionImpl>& old_action(
      const std::shared_ptr<ActionImpl>& a) const;

  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      new_to_old_;
};

}  // namespace vesko::model
