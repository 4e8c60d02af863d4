/*
 * Replaces names that the parser left as bare symbols where a plain table of substitutions is not
 * enough: a member after a dot, whose meaning depends on the type of the object before it, and the
 * variables of a forall. Both walkers read their children's results with memoized_value and build
 * a new node through the expression factory. A name that cannot be resolved ends the walk with an
 * exception whose text names the symbol.
 */
#include "planner/parsers/resolver_substituter.h"

#include <vector>

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/user_type.h"

namespace vesko {

NameResolverExpressionSubstituter::NameResolverExpressionSubstituter(
    Environment& env, const std::unordered_map<Node*, Node*>& subs,
    const TypeTable& types)
    : model::ExpressionSubstituter(env, &subs), types(types) {}

NameResolverExpressionSubstituter::~NameResolverExpressionSubstituter() =
    default;

// a.b: the member b is looked up in the user type of the object a (for a
// chain a.b.c, the object is the member resolved by the inner scoping).
Node* NameResolverExpressionSubstituter::walk_dot(Node* e) const {
  auto& f = env().expression_factory();
  Node* left = memoized_value(e->child(0));
  Node* right = memoized_value(e->child(1));
  Node* object = f.is_scoping(left) ? left->child(1) : left;

  // An object that is still a bare symbol here got no replacement. It is reported by its own name
  // before the chain below asks for its type.
  if (f.is_unresolved_symbol(object)) {
    UnresolvedSymbolError err(f.get_name_from_unresolved_symbol(object));
    err << " in expression " << print_expression(e);
    throw err;
  }
  std::shared_ptr<model::TypeBase> type;
  if (f.is_fluent_reference(object)) {
    type = f.get_fluent_from_reference(object)->type();
  } else if (f.is_constant_reference(object)) {
    type = f.get_constant_from_reference(object)->type();
  } else if (f.is_instance_reference(object)) {
    type = f.get_instance_from_reference(object)->type();
  } else if (f.is_parameter_reference(object)) {
    type = f.get_parameter_from_reference(object)->type();
  } else {
    InvalidParameterError err("Invalid expression: ");
    err << print_expression(e) << ". Invalid left-hand side of scoping";
    throw err;
  }

  // Only the name of the right side counts. If a global fluent `pos` exists, the `pos` in
  // robot.pos may arrive as a reference to that fluent; its name is looked up again below, so the
  // scoping ends with the member of the robot's type.
  std::string name;
  if (f.is_unresolved_symbol(right)) {
    name = f.get_name_from_unresolved_symbol(right);
  } else if (f.is_fluent_reference(right)) {
    name = f.get_fluent_from_reference(right)->name();
  } else if (f.is_constant_reference(right)) {
    name = f.get_constant_from_reference(right)->name();
  } else {
    InvalidParameterError err("Invalid expression: ");
    err << print_expression(e) << ". Invalid right-hand side of scoping";
    throw err;
  }
  // This test must stay ahead of the cast below, which relies on a user type.
  if (!type->is_user_defined()) {
    InvalidParameterError err("Invalid expression: ");
    err << print_expression(e) << ". Invalid type of left-hand side";
    throw err;
  }

  std::vector<Node*> args(right->arity());
  for (std::size_t i = 0; i < right->arity(); ++i) args[i] = right->child(i);
  auto user_type = std::dynamic_pointer_cast<model::UserTypeImpl>(type);
  Node* member = nullptr;
  // Fluents are searched before constants, so a name held by both gives the fluent.
  if (auto it = user_type->fluents().find(name);
      it != user_type->fluents().end()) {
    member = f.make_fluent_reference(it->second, args);
  } else if (auto jt = user_type->constants().find(name);
             jt != user_type->constants().end()) {
    member = f.make_constant_reference(jt->second, args);
  } else {
    UnresolvedSymbolError err(name);
    err << " in expression " << print_expression(e);
    throw err;
  }
  // The whole left side is kept, not just `object`: for a.b.c, `left` is a.b and `member` is c.
  return f.make_scoping(left, member);
}

// forall: the body is already resolved against the outer names; what is
// left of a variable's name as a bare symbol becomes a reference to the
// variable. A variable whose type is written by name gets a new parameter
// of the declared type; one with a built-in type keeps its parameter.
Node* NameResolverExpressionSubstituter::walk_forall(Node* e) const {
  auto& f = env().expression_factory();
  std::unordered_map<Node*, Node*> binding;
  std::vector<std::shared_ptr<model::ParameterImpl>> params;
  for (const auto& p : f.get_parameters_from_forall(e)) {
    auto type = p->type();
    auto param = p;
    if (type->is_unresolved()) {
      const std::string& type_name =
          std::dynamic_pointer_cast<model::UserTypeImpl>(type)->name();
      auto it = types.find(type_name);
      if (it == types.end()) {
        UnresolvedSymbolError err(type_name);
        err << ": type unknown";
        throw err;
      }
      param = std::make_shared<model::ParameterImpl>(p->name(), it->second);
    }
    // The key is a node pointer, so finding the variable in the body relies on the factory
    // returning the same node for the same symbol. If two variables share a name, the later one
    // takes the binding while both stay in `params`.
    binding[f.make_unresolved_symbol(p->name(), {})] =
        f.make_parameter_reference(param);
    params.push_back(param);
  }
  // Built after the loop has entered all variables, so a body can refer to each of them, whatever
  // their order.
  model::ExpressionSubstituter bind(env(), binding, {}, false);
  std::vector<Node*> body;
  for (std::size_t i = 0; i < e->arity(); ++i)
    body.push_back(bind(memoized_value(e->child(i))));
  return f.make_forall(params, body);
}

}  // namespace vesko
