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
// arguments of unresolved symbols: read off the node's kind bits.
class CheckContainsWalker {
 public:
  CheckContainsWalker(Environment&, uint32_t kind) : kind_(kind) {}

  bool operator()(Node* e) const { return (e->kinds() >> kind_) & 1; }

 private:
  uint32_t kind_;
};

}  // namespace vesko::model
