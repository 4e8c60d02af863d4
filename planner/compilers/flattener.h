#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/model/expression_identity.h"

namespace vesko::model {

class ConstantImpl;
class FluentImpl;
class ParameterImpl;
class TypeBase;
class TypeScope;
class UserTypeImpl;
struct MinimizeActionCost;

// Rewrites member references and scoping expressions into references to
// the flat fluents and constants: inside a member action (`object_reference`
// set) a bare member reference gets the object as first argument; 'r.pos(x)'
// becomes '_T_pos(r, x)' everywhere. Quantified variables over user types
// get the flat types through `flat_type`.
class InstantiateWalker : public ExpressionIdentity {
 public:
  using FluentMap = std::unordered_map<std::shared_ptr<FluentImpl>,
                                       std::shared_ptr<FluentImpl>>;
  using ConstantMap = std::unordered_map<std::shared_ptr<ConstantImpl>,
                                         std::shared_ptr<ConstantImpl>>;
  using TypeFlattener = std::function<std::shared_ptr<TypeBase>(
      const std::shared_ptr<TypeBase>&)>;

  InstantiateWalker(Environment& env, const FluentMap& fluent_map,
                    const ConstantMap& constant_map, Node* object_reference,
                    TypeFlattener flat_type);
  Node* walk_dot(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  Node* walk_forall(Node* e) const override;

 private:
  const FluentMap& fluent_map_;
  const ConstantMap& constant_map_;
  Node* object_reference_;
  TypeFlattener flat_type_;
};

// Removes user-type scoping: every user type, at any depth, becomes a flat
// enumeration type '_A_B' (keeping its base types, flattened); every member
// fluent, constant and action of a type becomes a top-level one named
// '_A_B_f' whose first parameter "object" is the instance; the problem's
// own objects are re-made over the flat types.
class Flattener : public BasicTransformer {
 public:
  explicit Flattener(const std::shared_ptr<ProblemInstanceImpl>& problem);
  ~Flattener() override;

  // Flat steps become steps of the member actions, their first parameter
  // the instance; instances go back by name.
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
  using NodeMap = std::unordered_map<Node*, Node*>;
  using Costs = std::unordered_map<std::shared_ptr<ActionImpl>, Node*>;

  void build_types(std::vector<std::string>& scope_names,
                   std::vector<std::shared_ptr<UserTypeImpl>>& flat_types,
                   const TypeScope& scope);
  // The flat fluents and constants of `type` and of its nested types.
  void rewrite_members(std::vector<std::string>& scope_names,
                       std::vector<std::shared_ptr<FluentImpl>>& fluents,
                       std::vector<std::shared_ptr<ConstantImpl>>& constants,
                       const std::shared_ptr<UserTypeImpl>& type,
                       const NodeMap& instance_references,
                       const NodeMap& symbol_references);
  // The flat actions of `type` and of its nested types.
  void rewrite_actions(std::vector<std::string>& scope_names,
                       std::vector<std::shared_ptr<ActionImpl>>& actions,
                       const std::shared_ptr<UserTypeImpl>& type,
                       NodeMap& instance_references,
                       const NodeMap& symbol_references,
                       const MinimizeActionCost* metric, Costs& costs);
  std::shared_ptr<TypeBase> flat_type(const std::shared_ptr<TypeBase>& t) const;
  InstantiateWalker::TypeFlattener type_flattener() const;
  // Instance references of one problem replaced by the other's of the
  // same name.
  Node* to_input(Node* e) const;
  Node* to_output(Node* e) const;
  void back_step(std::shared_ptr<ActionImpl>& action,
                 std::vector<Node*>& parameters,
                 std::shared_ptr<InstanceImpl>& instance) const;
  std::shared_ptr<ActionImpl> forward_action(
      const std::shared_ptr<ActionImpl>& action) const;
  Node* back_post_condition(Node* post) const;

  std::map<std::shared_ptr<UserTypeImpl>, std::shared_ptr<UserTypeImpl>>
      type_map;
  InstantiateWalker::FluentMap fluent_map;
  InstantiateWalker::ConstantMap constant_map;
  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      action_map;
  std::unordered_map<std::string, std::shared_ptr<InstanceImpl>> instance_map;
  std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>
      reverse_action_map;
  std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>
      reverse_fluent_map;
  mutable std::vector<std::shared_ptr<TypeBase>> set_types_;
};

}  // namespace vesko::model
