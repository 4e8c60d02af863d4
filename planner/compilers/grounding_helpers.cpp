// The effect classifier and the walkers that ground one expression. The
// grounder rewrites each expression of a ground action with its parameter
// substitution, then FunApplySubstituter, the simplifier and
// ConstantChecker, in that order.

#include "planner/compilers/grounding_helpers.h"

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/hash_combine.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko {

Effect::Effect(Node* time, std::shared_ptr<model::FluentImpl> fluent,
               Node* value, std::shared_ptr<model::ActionImpl> action,
               std::vector<Node*> arguments, std::string label)
    : time(time),
      fluent(std::move(fluent)),
      value(value),
      action(std::move(action)),
      arguments(std::move(arguments)),
      label(std::move(label)) {}

// Looks through at most one temporal wrapper: `x` ends up as the assignment itself, whether `e` is
// bare or timed. `time` is written only once the assignment test has passed, so on a null result
// it keeps whatever the caller put there.
Node* effect_target(model::ExpressionFactory& factory, Node* e, Node*& time) {
  Node* x = e;
  if (factory.is_temporal_expression(e)) {
    Node* interval = e->child(0);
    x = e->child(1);
    if (!factory.is_assign(x) || factory.is_duration_anchor(x->child(0)))
      return nullptr;
    // Tested after the kind of `x`, so an increase or decrease over a proper interval is passed
    // over with null, and only a fluent assignment there is an error.
    if (!factory.is_point_interval(interval))
      throw InternalError("Found an effect over a non-punctual interval");
    time = interval->child(0);
  } else {
    if (!factory.is_assign(e) || factory.is_duration_anchor(e->child(0)))
      return nullptr;
    time = factory.make_start_anchor();
  }
  Node* target = x->child(0);
  if (!factory.is_fluent_reference(target)) {
    InternalError err("Found an unknown effect kind: ");
    err << print_expression(e);
    throw err;
  }
  return target;
}

std::shared_ptr<Effect> get_effect(model::ExpressionFactory& factory, Node* e,
                                   std::shared_ptr<model::ActionImpl> action) {
  // Carries a meaning only when the target is not null, hence the test before it is used.
  Node* time = nullptr;
  Node* target = effect_target(factory, e, time);
  if (target == nullptr) return nullptr;
  return effect_at(factory, e, target, time, std::move(action));
}

std::shared_ptr<Effect> effect_at(model::ExpressionFactory& factory, Node* e,
                                  Node* target, Node* time,
                                  std::shared_ptr<model::ActionImpl> action) {
  return std::make_shared<Effect>(
      effect_value_at(factory, e, target, time, std::move(action)));
}

// Repeats none of the checks: `target` and `time` have to come from a successful effect_target
// call on this same `e`. The arguments are copied out of the target reference, in order.
Effect effect_value_at(model::ExpressionFactory& factory, Node* e,
                       Node* target, Node* time,
                       std::shared_ptr<model::ActionImpl> action) {
  Node* x = factory.is_temporal_expression(e) ? e->child(1) : e;
  return Effect(time, factory.get_fluent_from_reference(target), x->child(1),
                std::move(action),
                std::vector<Node*>(target->begin(), target->end()),
                std::string());
}

Node* first_assignment(model::ExpressionFactory& factory, Node* e) {
  // Kept from call to call: every statement of a problem comes through here.
  static thread_local std::vector<Node*> stack;
  // Drops whatever an earlier call left behind, since the return on a match leaves unvisited nodes
  // on the stack, but keeps the allocated capacity.
  stack.assign(1, e);
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (factory.is_assign(n)) return n;
    // With operands (a := 1, b := 2), b is popped first, so `b := 2` is the result.
    for (std::size_t i = 0; i < n->arity(); ++i) stack.push_back(n->child(i));
  }
  return nullptr;
}

namespace model {

unsigned long domain_size(
    const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
    const std::shared_ptr<ParameterImpl>& parameter) {
  auto type = parameter->type();
  switch (type->kind()) {
    case TypeBase::BOOLEAN:
      return 2;
    case TypeBase::INTEGER: {
      const auto& t = static_cast<const IntegerTypeBase&>(*type);
      const integer& lower = t.lower_bound();
      // Both bounds belong to the domain: 3 to 7 gives 7 - 3 + 1 = 5. The sum is done in `integer`
      // and narrowed only at the end.
      return static_cast<unsigned long>(t.upper_bound() - lower + integer(1));
    }
    case TypeBase::RATIONAL:
      // The bounds are not looked at; this relies on only rationals with equal bounds counting as
      // finite-domain.
      return 1;
    case TypeBase::USER_DEFINED: {
      unsigned long n = 0;
      // A type without instances yields 0, which leaves no combination of values at all for an
      // object with such a parameter.
      for (const auto& [name, i] : instances)
        if (is_instance_of(*i, type)) ++n;
      return n;
    }
    default:
      throw InternalError("Found an undefined finite-domain type");
  }
}

// Agrees with key equality, which compares the object's pointer and the node pointers. Since the
// address goes into the hash, the iteration order of these tables can differ between runs and must
// not decide any output.
std::size_t GroundKeyHash::hash(const void* object,
                                const std::vector<Node*>& values) {
  std::uint64_t h = 0;
  for (Node* n : values) h = hash_combine(h, n == nullptr ? 0 : n->id());
  auto p = reinterpret_cast<std::uintptr_t>(object);
  return hash_combine(h, p);
}

// Looks up no value itself: it raises for any closed reference it meets, so it has to run after
// the step that replaces constants by their values.
Node* ConstantChecker::walk_constant_reference(Node* e) const {
  ExpressionFactory& ef = factory();
  Node* r = ExpressionIdentity::walk_constant_reference(e);
  if (ef.get_constant_from_reference(r)->has_parameters()) {
    for (Node* arg : *r)
      if (!ef.is_value(arg)) return r;
  }
  UndefinedConstantError err("No value for constant ");
  err << print_expression(r);
  throw err;
}

// The tables are borrowed and must outlive this object. With `enabled` false they are never
// dereferenced, because split returns before any lookup.
FunApplySubstituter::FunApplySubstituter(
    Environment& env, bool enabled, const GroundFluentTable* ground_fluents,
    const GroundConstantTable* ground_constants)
    : ExpressionIdentity(env),
      simplifier_(env),
      ground_fluents_(ground_fluents),
      ground_constants_(ground_constants),
      enabled_(enabled) {}

// The simplifier keeps a memo of its own, so both are cleared. Results depend on the tables'
// contents, and one remembered from before a table gained an entry would be out of date.
void FunApplySubstituter::clear_memoization() const {
  ExpressionIdentity::clear_memoization();
  simplifier_.clear_memoization();
}

// Builds the lookup key in `values` and the remaining arguments in `rest`, both in parameter
// order. For f(true, x, 1 + 1) with a boolean, an open and a bounded integer parameter, `values`
// becomes {true, 2} and `rest` becomes {x}.
bool FunApplySubstituter::split(
    Node* e, const std::vector<std::shared_ptr<ParameterImpl>>& params,
    std::vector<Node*>& values, std::vector<Node*>& rest) const {
  if (!enabled_ || e->arity() == 0) return false;
  ExpressionFactory& ef = factory();
  for (std::size_t i = 0; i < params.size() && i < e->arity(); ++i) {
    Node* arg = child_value(e, i);
    if (params[i]->type()->is_finite_domain()) {
      // Keys compare nodes by identity, so 1 + 1 has to become the value node 2 before it can
      // match an entry.
      Node* v = simplifier_(arg);
      if (!ef.is_value(v))
        throw GroundingFailedError(
            "To ground a functional apply its parameters must be constant");
      values.push_back(v);
    } else {
      rest.push_back(arg);
    }
  }
  // Also reached when no parameter has a finite domain; the lookup then uses the object with an
  // empty value list.
  return true;
}

Node* FunApplySubstituter::walk_fluent_reference(Node* e) const {
  ExpressionFactory& ef = factory();
  auto fluent = ef.get_fluent_from_reference(e);
  std::vector<Node*> values, rest;
  if (!split(e, fluent->parameters(), values, rest))
    return ExpressionIdentity::walk_fluent_reference(e);
  auto found = ground_fluents_->find({fluent, values});
  if (found == ground_fluents_->end())
    return ExpressionIdentity::walk_fluent_reference(e);
  // `rest` is empty when every parameter was finite-domain, and the ground fluent is then
  // referenced without arguments.
  return ef.make_fluent_reference(found->second, rest);
}

Node* FunApplySubstituter::walk_constant_reference(Node* e) const {
  ExpressionFactory& ef = factory();
  auto constant = ef.get_constant_from_reference(e);
  std::vector<Node*> values, rest;
  if (!split(e, constant->parameters(), values, rest))
    return ExpressionIdentity::walk_constant_reference(e);
  auto found = ground_constants_->find({constant, values});
  if (found == ground_constants_->end()) throw UndefinedConstantError("");
  return ef.make_constant_reference(found->second, rest);
}

}  // namespace model
}  // namespace vesko
