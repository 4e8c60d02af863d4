#pragma once

#include <cstddef>
#include <vector>

#include "planner/model/expression_walker.h"

namespace vesko::model {

class ExpressionFactory;

// Rebuilds every node from its children's values through the environment's
// expression factory; since the factory hash-conses, the identity walk of an
// expression is the same node, except that a sum or product of three or more
// operands comes back left-nested (((a + b) + c)) and one of one operand as
// that operand. The base of the rewriting walkers: a subclass overrides the
// kinds it changes and inherits the rebuilding of the others.
class ExpressionIdentity : public ExpressionWalker<Node*> {
 public:
  explicit ExpressionIdentity(Environment& env) : ExpressionWalker(env) {}

  Node* walk_and(Node* e) const override;
  Node* walk_or(Node* e) const override;
  Node* walk_not(Node* e) const override;
  Node* walk_imply(Node* e) const override;
  Node* walk_iff(Node* e) const override;
  Node* walk_equals(Node* e) const override;
  Node* walk_lt(Node* e) const override;
  Node* walk_le(Node* e) const override;
  Node* walk_gt(Node* e) const override;
  Node* walk_ge(Node* e) const override;
  // Left fold of the two-operand product; an empty product is kept as it is.
  Node* walk_times(Node* e) const override;
  // Left fold of the two-operand sum; an empty sum is kept as it is.
  Node* walk_plus(Node* e) const override;
  Node* walk_div(Node* e) const override;
  Node* walk_minus(Node* e) const override;
  Node* walk_sqrt(Node* e) const override;
  Node* walk_in(Node* e) const override;
  Node* walk_subset(Node* e) const override;
  Node* walk_union(Node* e) const override;
  Node* walk_intersection(Node* e) const override;
  Node* walk_difference(Node* e) const override;
  Node* walk_assign(Node* e) const override;
  Node* walk_increase(Node* e) const override;
  Node* walk_decrease(Node* e) const override;
  Node* walk_in_assign(Node* e) const override;
  Node* walk_interval(Node* e) const override;
  Node* walk_temporal_expression(Node* e) const override;
  Node* walk_start(Node* e) const override;
  Node* walk_end(Node* e) const override;
  Node* walk_duration(Node* e) const override;
  Node* walk_time(Node* e) const override;
  Node* walk_true(Node* e) const override;
  Node* walk_false(Node* e) const override;
  Node* walk_rational_constant(Node* e) const override;
  Node* walk_set_constant(Node* e) const override;
  Node* walk_integer_constant(Node* e) const override;
  Node* walk_dot(Node* e) const override;
  Node* walk_forall(Node* e) const override;
  Node* walk_unresolved_symbol(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  Node* walk_parameter_reference(Node* e) const override;
  Node* walk_instance_reference(Node* e) const override;
  Node* walk_label_reference(Node* e) const override;
  Node* walk_contains(Node* e) const override;
  Node* walk_action_status_is(Node* e) const override;

 protected:
  ExpressionFactory& factory() const;
  // The memoized values of all children of `e`, in order.
  std::vector<Node*> child_values(Node* e) const;
  Node* child_value(Node* e, std::size_t i) const {
    return memoized_value(e->child(i));
  }
};

}  // namespace vesko::model
