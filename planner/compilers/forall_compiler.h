#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "planner/compilers/basic_transformer.h"

namespace vesko::model {

// Expands every forall that stands at the top of an action's or the
// problem's expressions, bare or under one timing, into its bodies for each
// combination of values of its finite-domain parameters (the first varying
// fastest; user types include their subtypes' instances). Nested foralls
// stay. Actions are rebuilt with their own names and parameter objects; an
// action-cost metric is rebuilt for them and placed last. Plans map step by
// step in both directions.
class ForallCompiler : public BasicTransformer {
 public:
  explicit ForallCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~ForallCompiler() override;

  std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
  // Not provided: raise InternalError "Not implemented yet!".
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

  // The expansion of one expression: a one-element list unless it is a
  // top-level forall. A type that is not a finite domain raises InternalError
  // "Found an undefined finite-domain type"; a timed forall over a timed body
  // raises "The forall expression has a double interval definition: ...".
  std::vector<Node*> expand_forall(Node* e) const;

 private:
  using ActionMap = std::unordered_map<std::shared_ptr<ActionImpl>,
                                       std::shared_ptr<ActionImpl>>;
  ActionMap new_to_old_;
  ActionMap old_to_new_;
};

}  // namespace vesko::model
