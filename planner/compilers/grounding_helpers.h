#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/model/expression_identity.h"
#include "planner/model/expression_simplifier.h"

namespace vesko {

class Node;

namespace model {
class ActionImpl;
class ConstantImpl;
class ExpressionFactory;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
class TypeBase;
}  // namespace model

// One plain assignment effect: at `time` the fluent applied to `arguments`
// takes `value`. `action` is the owner named by the caller (may be empty);
// `label` is always empty.
struct Effect {
  // Empty, for a record filled in place.
  Effect() = default;
  Effect(Node* time, std::shared_ptr<model::FluentImpl> fluent, Node* value,
         std::shared_ptr<model::ActionImpl> action,
         std::vector<Node*> arguments, std::string label);

  Node* time = nullptr;
  std::shared_ptr<model::FluentImpl> fluent;
  Node* value = nullptr;
  std::shared_ptr<model::ActionImpl> action;
  std::vector<Node*> arguments;
  std::string label;
};

// The effect record of an assignment `f(args) := v`, bare (at the start
// anchor) or under a point interval; an empty pointer for any other
// expression, increases, decreases and assignments of the duration
// included. Throws InternalError "Found an effect over a non-punctual
// interval" for an assignment over a proper interval and "Found an unknown
// effect kind: <e>" when the target is not a fluent reference.
std::shared_ptr<Effect> get_effect(model::ExpressionFactory& factory, Node* e,
                                   std::shared_ptr<model::ActionImpl> action);
// The target fluent reference of the assignment that get_effect reads in
// `e`, with its time in `time`; null where get_effect gives no effect. The
// same checks throw the same errors.
Node* effect_target(model::ExpressionFactory& factory, Node* e, Node*& time);
// The effect get_effect gives for `e`, from what effect_target found.
std::shared_ptr<Effect> effect_at(model::ExpressionFactory& factory, Node* e,
                                  Node* target, Node* time,
                                  std::shared_ptr<model::ActionImpl> action);
// The same effect as a value, for the caller to place.
Effect effect_value_at(model::ExpressionFactory& factory, Node* e,
                       Node* target, Node* time,
                       std::shared_ptr<model::ActionImpl> action);

// The first assignment met by a depth-first walk of `e` that pushes
// operands in order, so the last operand is visited first; null when there
// is none.
Node* first_assignment(model::ExpressionFactory& factory, Node* e);

namespace model {

// The number of values of a finite-domain parameter: 2 for booleans,
// upper - lower + 1 for bounded integers, 1 for rationals, and for a user
// type the instances of `instances` of that type or of its subtypes. Throws
// InternalError "Found an undefined finite-domain type" for other kinds.
unsigned long domain_size(
    const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
    const std::shared_ptr<ParameterImpl>& parameter);

// Keys of the grounder's tables: an object and the values of its
// finite-domain parameters, in parameter order. Equal when the object is
// the same and the value nodes are the same, in order.
template <class T>
using GroundKey = std::pair<std::shared_ptr<T>, std::vector<Node*>>;

struct GroundKeyHash {
  template <class T>
  std::size_t operator()(const GroundKey<T>& key) const {
    return hash(key.first.get(), key.second);
  }
  static std::size_t hash(const void* object, const std::vector<Node*>& values);
};

template <class T, class V>
using GroundTable = std::unordered_map<GroundKey<T>, V, GroundKeyHash>;

using GroundFluentTable = GroundTable<FluentImpl, std::shared_ptr<FluentImpl>>;
using GroundConstantTable =
    GroundTable<ConstantImpl, std::shared_ptr<ConstantImpl>>;

// Raises UndefinedConstantError "No value for constant <r>" for a constant
// reference whose arguments are all values (or that has none); references
// with an open argument, and every other node, come back unchanged.
class ConstantChecker : public ExpressionIdentity {
 public:
  explicit ConstantChecker(Environment& env) : ExpressionIdentity(env) {}
  Node* walk_constant_reference(Node* e) const override;
};

// When enabled, replaces a fluent or constant reference whose finite-domain
// arguments simplify to values by the reference to the ground object made
// for those values, over the remaining (open) arguments. The arguments are
// taken in their rewritten forms, so nested references are grounded too.
// A fluent without a ground copy stays; a constant without one raises
// UndefinedConstantError with an empty message; a finite-domain argument
// that is not a value raises GroundingFailedError.
class FunApplySubstituter : public ExpressionIdentity {
 public:
  FunApplySubstituter(Environment& env, bool enabled,
                      const GroundFluentTable* ground_fluents,
                      const GroundConstantTable* ground_constants);
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  // Also forgets the simplified arguments.
  void clear_memoization() const override;

 private:
  // Splits the rewritten arguments of `e` by the parameters of its symbol;
  // false when nothing is to be done.
  bool split(Node* e, const std::vector<std::shared_ptr<ParameterImpl>>& params,
             std::vector<Node*>& values, std::vector<Node*>& rest) const;

  ExpressionSimplifier simplifier_;
  const GroundFluentTable* ground_fluents_;
  const GroundConstantTable* ground_constants_;
  bool enabled_;
};

}  // namespace model
}  // namespace vesko
