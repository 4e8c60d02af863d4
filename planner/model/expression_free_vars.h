#pragma once

#include <unordered_set>

#include "planner/model/expression_walker.h"

namespace vesko::model {

using NodeSet = std::unordered_set<Node*>;

// The state variables an expression depends on: the set of fluent-reference
// nodes in it, including those inside the arguments of other references and
// the targets of assignments. The scope of a scoping node, the precision of a
// square root, the elements of set constants and the arguments of unresolved
// symbols are not searched; a constant reference counts only through its
// arguments.
class ExpressionFreeVars : public ExpressionWalker<NodeSet> {
 public:
  explicit ExpressionFreeVars(Environment& env) : ExpressionWalker(env) {}

  NodeSet walk_and(Node* e) const override { return children_union(e); }
  NodeSet walk_or(Node* e) const override { return children_union(e); }
  NodeSet walk_not(Node* e) const override { return first_child(e); }
  NodeSet walk_imply(Node* e) const override { return children_union(e); }
  NodeSet walk_iff(Node* e) const override { return children_union(e); }
  NodeSet walk_equals(Node* e) const override { return children_union(e); }
  NodeSet walk_lt(Node* e) const override { return children_union(e); }
  NodeSet walk_le(Node* e) const override { return children_union(e); }
  NodeSet walk_gt(Node* e) const override { return children_union(e); }
  NodeSet walk_ge(Node* e) const override { return children_union(e); }
  NodeSet walk_times(Node* e) const override { return children_union(e); }
  NodeSet walk_plus(Node* e) const override { return children_union(e); }
  NodeSet walk_div(Node* e) const override { return children_union(e); }
  NodeSet walk_minus(Node* e) const override { return children_union(e); }
  NodeSet walk_sqrt(Node* e) const override { return first_child(e); }
  NodeSet walk_in(Node* e) const override { return children_union(e); }
  NodeSet walk_subset(Node* e) const override { return children_union(e); }
  NodeSet walk_union(Node* e) const override { return children_union(e); }
  NodeSet walk_intersection(Node* e) const override {
    return children_union(e);
  }
  NodeSet walk_difference(Node* e) const override { return children_union(e); }
  NodeSet walk_assign(Node* e) const override { return children_union(e); }
  NodeSet walk_increase(Node* e) const override { return children_union(e); }
  NodeSet walk_decrease(Node* e) const override { return children_union(e); }
  NodeSet walk_in_assign(Node* e) const override { return children_union(e); }
  NodeSet walk_interval(Node* e) const override { return children_union(e); }
  NodeSet walk_temporal_expression(Node* e) const override {
    return children_union(e);
  }
  NodeSet walk_start(Node*) const override { return {}; }
  NodeSet walk_end(Node*) const override { return {}; }
  NodeSet walk_duration(Node*) const override { return {}; }
  NodeSet walk_time(Node*) const override { return {}; }
  NodeSet walk_true(Node*) const override { return {}; }
  NodeSet walk_false(Node*) const override { return {}; }
  NodeSet walk_rational_constant(Node*) const override { return {}; }
  NodeSet walk_set_constant(Node*) const override { return {}; }
  NodeSet walk_integer_constant(Node*) const override { return {}; }
  NodeSet walk_dot(Node* e) const override;
  NodeSet walk_forall(Node* e) const override { return children_union(e); }
  NodeSet walk_unresolved_symbol(Node*) const override { return {}; }
  NodeSet walk_fluent_reference(Node* e) const override;
  NodeSet walk_constant_reference(Node* e) const override {
    return children_union(e);
  }
  NodeSet walk_parameter_reference(Node*) const override { return {}; }
  NodeSet walk_instance_reference(Node*) const override { return {}; }
  NodeSet walk_label_reference(Node*) const override { return {}; }
  NodeSet walk_contains(Node* e) const override { return children_union(e); }
  NodeSet walk_action_status_is(Node*) const override { return {}; }

 protected:
  NodeSet children_union(Node* e) const;
  NodeSet first_child(Node* e) const { return memoized_value(e->child(0)); }
};

// Whether a node of one kind occurs in an expression, not looking into the
// arguments of unresolved symbols.
class CheckContainsWalker : public ExpressionWalker<bool> {
 public:
  CheckContainsWalker(Environment& env, uint32_t kind)
      : ExpressionWalker(env), kind_(kind) {}

  // Read off the node's kind bits, which hold the same answer.
  const bool& operator()(Node* e) const override {
    static const bool kYes = true, kNo = false;
    return (e->kinds() >> kind_) & 1 ? kYes : kNo;
  }

  // True when `e` is of the sought kind or a child's value is true.
  bool walk_expression(Node* e) const;

  bool walk_and(Node* e) const override { return walk_expression(e); }
  bool walk_or(Node* e) const override { return walk_expression(e); }
  bool walk_not(Node* e) const override { return walk_expression(e); }
  bool walk_imply(Node* e) const override { return walk_expression(e); }
  bool walk_iff(Node* e) const override { return walk_expression(e); }
  bool walk_equals(Node* e) const override { return walk_expression(e); }
  bool walk_lt(Node* e) const override { return walk_expression(e); }
  bool walk_le(Node* e) const override { return walk_expression(e); }
  bool walk_gt(Node* e) const override { return walk_expression(e); }
  bool walk_ge(Node* e) const override { return walk_expression(e); }
  bool walk_times(Node* e) const override { return walk_expression(e); }
  bool walk_plus(Node* e) const override { return walk_expression(e); }
  bool walk_div(Node* e) const override { return walk_expression(e); }
  bool walk_minus(Node* e) const override { return walk_expression(e); }
  bool walk_sqrt(Node* e) const override { return walk_expression(e); }
  bool walk_in(Node* e) const override { return walk_expression(e); }
  bool walk_subset(Node* e) const override { return walk_expression(e); }
  bool walk_union(Node* e) const override { return walk_expression(e); }
  bool walk_intersection(Node* e) const override { return walk_expression(e); }
  bool walk_difference(Node* e) const override { return walk_expression(e); }
  bool walk_assign(Node* e) const override { return walk_expression(e); }
  bool walk_increase(Node* e) const override { return walk_expression(e); }
  bool walk_decrease(Node* e) const override { return walk_expression(e); }
  bool walk_in_assign(Node* e) const override { return walk_expression(e); }
  bool walk_interval(Node* e) const override { return walk_expression(e); }
  bool walk_temporal_expression(Node* e) const override {
    return walk_expression(e);
  }
  bool walk_start(Node* e) const override { return is_sought(e); }
  bool walk_end(Node* e) const override { return is_sought(e); }
  bool walk_duration(Node* e) const override { return is_sought(e); }
  bool walk_time(Node* e) const override { return is_sought(e); }
  bool walk_true(Node* e) const override { return is_sought(e); }
  bool walk_false(Node* e) const override { return is_sought(e); }
  bool walk_rational_constant(Node* e) const override { return is_sought(e); }
  bool walk_set_constant(Node* e) const override { return walk_expression(e); }
  bool walk_integer_constant(Node* e) const override { return is_sought(e); }
  bool walk_dot(Node* e) const override { return walk_expression(e); }
  bool walk_forall(Node* e) const override { return walk_expression(e); }
  bool walk_unresolved_symbol(Node* e) const override { return is_sought(e); }
  bool walk_fluent_reference(Node* e) const override {
    return walk_expression(e);
  }
  bool walk_constant_reference(Node* e) const override {
    return walk_expression(e);
  }
  bool walk_parameter_reference(Node* e) const override { return is_sought(e); }
  bool walk_instance_reference(Node* e) const override { return is_sought(e); }
  bool walk_label_reference(Node* e) const override { return is_sought(e); }
  bool walk_contains(Node* e) const override { return walk_expression(e); }
  bool walk_action_status_is(Node* e) const override { return is_sought(e); }

 private:
  bool is_sought(Node* e) const { return node_kind(e) == kind_; }

  uint32_t kind_;
};

}  // namespace vesko::model
