#pragma once

#include "planner/model/expression_walker.h"

namespace vesko::model {
class ExpressionFactory;
}

namespace vesko::ltl {

class LtlExpressionFactory;

// Translates expressions of a flat, ground problem into LTL terms of
// `ltl`: operators and constants map one to one, n-ary and, or, plus and
// times become left-nested chains of two-operand terms, an assignment
// becomes the equation of its target and value, each fluent reference gets
// a fresh variable and each instance an instance constant. Every other kind
// (sets, quantifiers, time anchors, increases, intervals ...) raises
// InternalError. Results are memoised per node for the life of the walker.
class AnmlToSmv : public model::ExpressionWalker<Node*> {
 public:
  AnmlToSmv(Environment& env, LtlExpressionFactory& ltl);
  ~AnmlToSmv() override;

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
  Node* walk_times(Node* e) const override;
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
  // The translation of the constant's default value.
  Node* walk_constant_reference(Node* e) const override;
  Node* walk_parameter_reference(Node* e) const override;
  Node* walk_instance_reference(Node* e) const override;
  Node* walk_label_reference(Node* e) const override;
  Node* walk_contains(Node* e) const override;
  Node* walk_action_status_is(Node* e) const override;

 protected:
  model::ExpressionFactory& expression_factory_;
  LtlExpressionFactory& ltl_;

 private:
  using Make2 = Node* (LtlExpressionFactory::*)(Node*, Node*);
  // The left-nested chain of `make` over the children's translations.
  Node* chain(Node* e, Make2 make) const;
  Node* binary(Node* e, Make2 make) const;
};

}  // namespace vesko::ltl
