#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/model/expression_identity.h"

namespace vesko::model {

class FluentImpl;

// Rewrites a ground problem's expressions onto the boolean replacements of
// its instance-valued fluents: f(args) := o becomes the conjunction of
// f(args, i) := (i == o) over the instances i of f's value type (its
// subtypes' included, by name), and f(args) == o the same conjunction of
// equalities. Any other use of a replaced fluent is refused.
class UserTypeFluentsSubstituter : public ExpressionIdentity {
 public:
  using Instances = std::vector<std::shared_ptr<InstanceImpl>>;

  // `fluent_reference_map` maps the argument-less reference of each replaced
  // fluent to that of its replacement; `problem` lists the instances.
  UserTypeFluentsSubstituter(
      Environment& env, std::unordered_map<Node*, Node*> fluent_reference_map,
      std::shared_ptr<ProblemInstanceImpl> problem);
  Node* walk_equals(Node* e) const override;
  Node* walk_assign(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  // The walk of `e`; refuses a result that still holds a replacement
  // reference one argument short (a use of a replaced fluent other than the
  // two above).
  Node* rewrite(Node* e) const;

 private:
  // The replacement of the fluent of reference `r` (rewritten), or null.
  std::shared_ptr<FluentImpl> replacement(Node* r) const;
  // The conjunction over the value type's instances; `make` builds one
  // conjunct from a reference and the truth value.
  Node* expand(Node* fluent_side, Node* instance_side,
               Node* (ExpressionFactory::*make)(Node*, Node*)) const;

  std::unordered_map<Node*, Node*> fluent_reference_map;
  std::shared_ptr<ProblemInstanceImpl> problem_;
  std::unordered_map<FluentImpl*, std::shared_ptr<FluentImpl>> replaced_;
};

// Replaces every fluent whose value is an instance of a user type by a
// boolean fluent of the same name with one more parameter "ut" of that
// type. Works on ground problems; only whole plans map back.
class UserTypeFluentsCompiler : public BasicTransformer {
 public:
  explicit UserTypeFluentsCompiler(
      const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~UserTypeFluentsCompiler() override;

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
  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      new_to_old_actions;
  std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>
      new_to_old_fluents;
};

}  // namespace vesko::model
