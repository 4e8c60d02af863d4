#pragma once

#include "planner/model/expression_identity.h"

namespace vesko::model {

// Rewrites an expression into an equal, smaller one: folds Boolean
// connectives over constants, computes comparisons and arithmetic over
// numeric constants exactly (integers stay integers, a rational operand makes
// the result rational, integer division truncates toward zero), rounds square
// roots of constants to the requested decimal places and replaces a constant
// reference by its value when the constant's table holds one for the
// simplified arguments. Everything else is rebuilt over simplified children.
class ExpressionSimplifier : public ExpressionIdentity {
 public:
  explicit ExpressionSimplifier(Environment& env) : ExpressionIdentity(env) {}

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
  Node* walk_constant_reference(Node* e) const override;

 private:
  bool is_numeric(Node* e) const;
  rational numeric_value(Node* e) const;
};

}  // namespace vesko::model
