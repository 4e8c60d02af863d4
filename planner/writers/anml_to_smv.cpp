/*
 * Rebuilds an expression tree as terms of the LTL factory, one walk method per node kind. A walk
 * method for an operator takes its operands' translations through memoized_value and joins them
 * with a factory method, mostly by way of chain or binary, which receive that method as a member
 * pointer. Kinds without a translation end in refuse, and a subclass can override them, as
 * AnmlToLtl does for the start, end and duration anchors.
 */
#include "planner/writers/anml_to_smv.h"

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/writers/ltl_expression_factory.h"

namespace vesko::ltl {

namespace {

[[noreturn]] void refuse() { throw InternalError(""); }

}  // namespace

AnmlToSmv::AnmlToSmv(Environment& env, LtlExpressionFactory& ltl)
    : ExpressionWalker(env),
      expression_factory_(env.expression_factory()),
      ltl_(ltl) {}

AnmlToSmv::~AnmlToSmv() = default;

Node* AnmlToSmv::chain(Node* e, Make2 make) const {
  // The chain is seeded with child(0), so at least one operand is needed; no neutral element such
  // as true or 0 stands in for an empty one.
  if (e->arity() == 0) {
    InternalError err("An operator without operands has no translation: ");
    err << print_expression(e);
    throw err;
  }
  // Operands a, b, c give make(make(a, b), c); a single operand gives its own translation with no
  // operator around it.
  Node* r = memoized_value(e->child(0));
  for (std::size_t i = 1; i < e->arity(); ++i)
    r = (ltl_.*make)(r, memoized_value(e->child(i)));
  return r;
}

// For operators with exactly two operands; their order is kept, which matters to minus, div, imply
// and the comparisons.
Node* AnmlToSmv::binary(Node* e, Make2 make) const {
  return (ltl_.*make)(memoized_value(e->child(0)), memoized_value(e->child(1)));
}

Node* AnmlToSmv::walk_and(Node* e) const {
  return chain(e, &LtlExpressionFactory::make_and);
}
Node* AnmlToSmv::walk_or(Node* e) const {
  return chain(e, &LtlExpressionFactory::make_or);
}
Node* AnmlToSmv::walk_not(Node* e) const {
  return ltl_.make_not(memoized_value(e->child(0)));
}
Node* AnmlToSmv::walk_imply(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_imply);
}
Node* AnmlToSmv::walk_iff(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_iff);
}
Node* AnmlToSmv::walk_equals(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_equals);
}
// This is a virtual call, so a subclass that overrides walk_equals changes assignments too.
Node* AnmlToSmv::walk_assign(Node* e) const { return walk_equals(e); }
Node* AnmlToSmv::walk_lt(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_lt);
}
Node* AnmlToSmv::walk_le(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_le);
}
Node* AnmlToSmv::walk_gt(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_gt);
}
Node* AnmlToSmv::walk_ge(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_ge);
}
Node* AnmlToSmv::walk_times(Node* e) const {
  return chain(e, &LtlExpressionFactory::make_times);
}
Node* AnmlToSmv::walk_plus(Node* e) const {
  return chain(e, &LtlExpressionFactory::make_plus);
}
Node* AnmlToSmv::walk_div(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_div);
}
Node* AnmlToSmv::walk_minus(Node* e) const {
  return binary(e, &LtlExpressionFactory::make_minus);
}
Node* AnmlToSmv::walk_true(Node*) const {
  return ltl_.make_boolean_constant(true);
}
Node* AnmlToSmv::walk_false(Node*) const {
  return ltl_.make_boolean_constant(false);
}
Node* AnmlToSmv::walk_rational_constant(Node* e) const {
  return ltl_.make_rational_constant(
      expression_factory_.get_rational_constant(e));
}
Node* AnmlToSmv::walk_integer_constant(Node* e) const {
  return ltl_.make_integer_constant(
      expression_factory_.get_integer_constant(e));
}

// Calls make_variable on each walk of a reference node, under the fluent's own name. AnmlToLtl
// overrides this to use the encoder's variables, whose names may differ from the fluents'.
Node* AnmlToSmv::walk_fluent_reference(Node* e) const {
  auto fluent = expression_factory_.get_fluent_from_reference(e);
  return ltl_.make_variable_reference(
      ltl_.make_variable(fluent->name(), fluent->type()));
}

Node* AnmlToSmv::walk_constant_reference(Node* e) const {
  auto constant = expression_factory_.get_constant_from_reference(e);
  auto table = constant->value();
  // A missing table and a table without a default both become null here, and so end in the same
  // error.
  Node* value = table ? table->default_value() : nullptr;
  if (value == nullptr) {
    InternalError err("A constant without a value has no translation: ");
    err << print_expression(e);
    throw err;
  }
  // The value belongs to the constant and is not an operand of this node, so it is translated by a
  // full call to the walker and not read with memoized_value.
  return (*this)(value);
}

Node* AnmlToSmv::walk_instance_reference(Node* e) const {
  return ltl_.make_instance_constant(
      expression_factory_.get_instance_from_reference(e)->name());
}

// Kinds without a counterpart in the model's language.
Node* AnmlToSmv::walk_sqrt(Node*) const { refuse(); }
Node* AnmlToSmv::walk_in(Node*) const { refuse(); }
Node* AnmlToSmv::walk_subset(Node*) const { refuse(); }
Node* AnmlToSmv::walk_union(Node*) const { refuse(); }
Node* AnmlToSmv::walk_intersection(Node*) const { refuse(); }
Node* AnmlToSmv::walk_difference(Node*) const { refuse(); }
Node* AnmlToSmv::walk_increase(Node*) const { refuse(); }
Node* AnmlToSmv::walk_decrease(Node*) const { refuse(); }
Node* AnmlToSmv::walk_in_assign(Node*) const { refuse(); }
// LtlEncoder takes timed expressions apart itself and passes on only the interval's end points and
// the body, so it does not hand over an interval or a temporal expression as such.
Node* AnmlToSmv::walk_interval(Node*) const { refuse(); }
Node* AnmlToSmv::walk_temporal_expression(Node*) const { refuse(); }
// AnmlToLtl gives start, end and duration a meaning; a plain AnmlToSmv refuses them.
Node* AnmlToSmv::walk_start(Node*) const { refuse(); }
Node* AnmlToSmv::walk_end(Node*) const { refuse(); }
Node* AnmlToSmv::walk_duration(Node*) const { refuse(); }
Node* AnmlToSmv::walk_time(Node*) const { refuse(); }
Node* AnmlToSmv::walk_set_constant(Node*) const { refuse(); }
Node* AnmlToSmv::walk_dot(Node*) const { refuse(); }
Node* AnmlToSmv::walk_forall(Node*) const { refuse(); }
Node* AnmlToSmv::walk_unresolved_symbol(Node*) const { refuse(); }
Node* AnmlToSmv::walk_parameter_reference(Node*) const { refuse(); }
Node* AnmlToSmv::walk_label_reference(Node*) const { refuse(); }
Node* AnmlToSmv::walk_contains(Node*) const { refuse(); }
Node* AnmlToSmv::walk_action_status_is(Node*) const { refuse(); }

}  // namespace vesko::ltl
