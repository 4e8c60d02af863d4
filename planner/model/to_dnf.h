#pragma once

#include <unordered_set>
#include <vector>

#include "planner/model/expression_walker.h"

namespace vesko::model {

// A disjunction of conjuncts, each a set of literal nodes; the empty vector
// is false.
using DnfForm = std::vector<std::unordered_set<Node*>>;

// Disjunctive normal form of a condition in negation normal form, by
// distributing conjunction over disjunction. Every node that is not an and
// or an or is a literal (a not-node is one literal, its operand untouched).
// Implications, equivalences, effects, intervals, temporal expressions,
// quantifiers and contains conditions raise InternalError "Not supported!".
// Conjuncts are not pruned: repeated or contradictory ones remain.
class ToDNF : public ExpressionWalker<DnfForm> {
 public:
  explicit ToDNF(Environment& env) : ExpressionWalker(env) {}

  // and(a, or(b, c)) -> [{a, b}, {a, c}]; and() -> [{}].
  DnfForm walk_and(Node* e) const override;
  // The operands' forms concatenated in order; or() -> [].
  DnfForm walk_or(Node* e) const override;
  // equals(instance, fluent) becomes the literal equals(fluent, instance).
  DnfForm walk_equals(Node* e) const override;

  DnfForm walk_not(Node* e) const override { return literal(e); }
  DnfForm walk_lt(Node* e) const override { return literal(e); }
  DnfForm walk_le(Node* e) const override { return literal(e); }
  DnfForm walk_gt(Node* e) const override { return literal(e); }
  DnfForm walk_ge(Node* e) const override { return literal(e); }
  DnfForm walk_times(Node* e) const override { return literal(e); }
  DnfForm walk_plus(Node* e) const override { return literal(e); }
  DnfForm walk_div(Node* e) const override { return literal(e); }
  DnfForm walk_minus(Node* e) const override { return literal(e); }
  DnfForm walk_sqrt(Node* e) const override { return literal(e); }
  DnfForm walk_in(Node* e) const override { return literal(e); }
  DnfForm walk_subset(Node* e) const override { return literal(e); }
  DnfForm walk_union(Node* e) const override { return literal(e); }
  DnfForm walk_intersection(Node* e) const override { return literal(e); }
  DnfForm walk_difference(Node* e) const override { return literal(e); }
  DnfForm walk_start(Node* e) const override { return literal(e); }
  DnfForm walk_end(Node* e) const override { return literal(e); }
  DnfForm walk_duration(Node* e) const override { return literal(e); }
  DnfForm walk_time(Node* e) const override { return literal(e); }
  DnfForm walk_true(Node* e) const override { return literal(e); }
  DnfForm walk_false(Node* e) const override { return literal(e); }
  DnfForm walk_rational_constant(Node* e) const override { return literal(e); }
  DnfForm walk_set_constant(Node* e) const override { return literal(e); }
  DnfForm walk_integer_constant(Node* e) const override { return literal(e); }
  DnfForm walk_dot(Node* e) const override { return literal(e); }
  DnfForm walk_unresolved_symbol(Node* e) const override { return literal(e); }
  DnfForm walk_fluent_reference(Node* e) const override { return literal(e); }
  DnfForm walk_constant_reference(Node* e) const override { return literal(e); }
  DnfForm walk_parameter_reference(Node* e) const override {
    return literal(e);
  }
  DnfForm walk_instance_reference(Node* e) const override { return literal(e); }
  DnfForm walk_label_reference(Node* e) const override { return literal(e); }
  DnfForm walk_action_status_is(Node* e) const override { return literal(e); }

  DnfForm walk_imply(Node* e) const override { return unsupported(e); }
  DnfForm walk_iff(Node* e) const override { return unsupported(e); }
  DnfForm walk_assign(Node* e) const override { return unsupported(e); }
  DnfForm walk_increase(Node* e) const override { return unsupported(e); }
  DnfForm walk_decrease(Node* e) const override { return unsupported(e); }
  DnfForm walk_in_assign(Node* e) const override { return unsupported(e); }
  DnfForm walk_interval(Node* e) const override { return unsupported(e); }
  DnfForm walk_temporal_expression(Node* e) const override {
    return unsupported(e);
  }
  DnfForm walk_forall(Node* e) const override { return unsupported(e); }
  DnfForm walk_contains(Node* e) const override { return unsupported(e); }

 private:
  static DnfForm literal(Node* e) { return DnfForm{{e}}; }
  [[noreturn]] static DnfForm unsupported(Node* e);
};

}  // namespace vesko::model
