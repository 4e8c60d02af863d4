/*
 * Rebuilds an expression bottom-up: a walk method takes the values memoized for the children and
 * asks the factory for a node of the same kind over them. Facts that are not children, such as
 * interval openness, labels, fluents and bound parameters, are read from the old node and passed
 * along. Nodes with no children to rebuild return themselves. When a subclass overrides one kind,
 * the methods here pick up its replacement as a child value of the parent.
 */
#include "planner/model/expression_identity.h"

#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"

namespace vesko::model {

ExpressionFactory& ExpressionIdentity::factory() const {
  return env_.expression_factory();
}

std::vector<Node*> ExpressionIdentity::child_values(Node* e) const {
  std::vector<Node*> values;
  values.reserve(e->arity());
  for (Node* c : *e) values.push_back(memoized_value(c));
  return values;
}

Node* ExpressionIdentity::walk_and(Node* e) const {
  return factory().make_and(child_values(e));
}
Node* ExpressionIdentity::walk_or(Node* e) const {
  return factory().make_or(child_values(e));
}
Node* ExpressionIdentity::walk_set_constant(Node* e) const {
  return factory().make_set_constant(child_values(e));
}
Node* ExpressionIdentity::walk_not(Node* e) const {
  return factory().make_not(child_value(e, 0));
}

// Covers the kinds that are fully given by their kind and two children; a kind with payload data
// of its own needs a written-out method, or that data would be lost in the rebuild.
#define VESKO_REBUILD_BINARY(walk, make)                         \
  Node* ExpressionIdentity::walk(Node* e) const {                \
    return factory().make(child_value(e, 0), child_value(e, 1)); \
  }

VESKO_REBUILD_BINARY(walk_imply, make_imply)
VESKO_REBUILD_BINARY(walk_iff, make_iff)
VESKO_REBUILD_BINARY(walk_equals, make_equals)
VESKO_REBUILD_BINARY(walk_lt, make_lt)
VESKO_REBUILD_BINARY(walk_le, make_le)
VESKO_REBUILD_BINARY(walk_gt, make_gt)
VESKO_REBUILD_BINARY(walk_ge, make_ge)
VESKO_REBUILD_BINARY(walk_div, make_div)
VESKO_REBUILD_BINARY(walk_minus, make_minus)
VESKO_REBUILD_BINARY(walk_sqrt, make_sqrt)
VESKO_REBUILD_BINARY(walk_in, make_in)
VESKO_REBUILD_BINARY(walk_subset, make_subset)
VESKO_REBUILD_BINARY(walk_union, make_union)
VESKO_REBUILD_BINARY(walk_intersection, make_intersection)
VESKO_REBUILD_BINARY(walk_difference, make_difference)
VESKO_REBUILD_BINARY(walk_assign, make_assign)
VESKO_REBUILD_BINARY(walk_increase, make_increase)
VESKO_REBUILD_BINARY(walk_decrease, make_decrease)
VESKO_REBUILD_BINARY(walk_in_assign, make_in_assign)
VESKO_REBUILD_BINARY(walk_temporal_expression, make_temporal_expression)
VESKO_REBUILD_BINARY(walk_dot, make_scoping)

#undef VESKO_REBUILD_BINARY

Node* ExpressionIdentity::walk_times(Node* e) const {
  // An empty product has no child 0 to start the fold from.
  if (e->arity() == 0) return e;
  Node* r = child_value(e, 0);
  // Operands 2, x, y make r go 2, (2 * x), ((2 * x) * y); a single operand skips the loop.
  for (std::size_t i = 1; i < e->arity(); ++i)
    r = factory().make_times(r, child_value(e, i));
  return r;
}

Node* ExpressionIdentity::walk_plus(Node* e) const {
  if (e->arity() == 0) return e;
  Node* r = child_value(e, 0);
  for (std::size_t i = 1; i < e->arity(); ++i)
    r = factory().make_plus(r, child_value(e, i));
  return r;
}

Node* ExpressionIdentity::walk_interval(Node* e) const {
  ExpressionFactory& f = factory();
  // A point interval has one child, so this test comes before child 1 is read.
  if (e->arity() == 1) return f.make_point_interval(child_value(e, 0));
  Node* lo = child_value(e, 0);
  Node* hi = child_value(e, 1);
  // Openness is asked of the old node because lo and hi say nothing about it; an interval that
  // passes none of the three tests is rebuilt as closed.
  if (f.is_open_interval(e)) return f.make_open_interval(lo, hi);
  if (f.is_left_open_interval(e)) return f.make_left_open_interval(lo, hi);
  if (f.is_right_open_interval(e)) return f.make_right_open_interval(lo, hi);
  return f.make_closed_interval(lo, hi);
}

Node* ExpressionIdentity::walk_contains(Node* e) const {
  // Without a second child, nullptr takes its place; the label is no child and comes from the old
  // node.
  return factory().make_contains(child_value(e, 0),
                                 e->arity() > 1 ? child_value(e, 1) : nullptr,
                                 factory().get_label_from_contains(e));
}

Node* ExpressionIdentity::walk_forall(Node* e) const {
  // The parameters pass through unchanged; only the body expressions take new values.
  return factory().make_forall(factory().get_parameters_from_forall(e),
                               child_values(e));
}

Node* ExpressionIdentity::walk_fluent_reference(Node* e) const {
  return factory().make_fluent_reference(factory().get_fluent_from_reference(e),
                                         child_values(e));
}

Node* ExpressionIdentity::walk_constant_reference(Node* e) const {
  return factory().make_constant_reference(
      factory().get_constant_from_reference(e), child_values(e));
}

Node* ExpressionIdentity::walk_start(Node* e) const { return e; }
Node* ExpressionIdentity::walk_end(Node* e) const { return e; }
Node* ExpressionIdentity::walk_duration(Node* e) const { return e; }
Node* ExpressionIdentity::walk_time(Node* e) const { return e; }
Node* ExpressionIdentity::walk_true(Node* e) const { return e; }
Node* ExpressionIdentity::walk_false(Node* e) const { return e; }
Node* ExpressionIdentity::walk_rational_constant(Node* e) const { return e; }
Node* ExpressionIdentity::walk_integer_constant(Node* e) const { return e; }
// Returned whole, arguments included: a subclass's rewriting of other kinds does not reach inside
// an unresolved symbol unless it overrides this method too.
Node* ExpressionIdentity::walk_unresolved_symbol(Node* e) const { return e; }
Node* ExpressionIdentity::walk_parameter_reference(Node* e) const { return e; }
Node* ExpressionIdentity::walk_instance_reference(Node* e) const { return e; }
Node* ExpressionIdentity::walk_label_reference(Node* e) const { return e; }
Node* ExpressionIdentity::walk_action_status_is(Node* e) const { return e; }

}  // namespace vesko::model
