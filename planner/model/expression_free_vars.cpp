/*
 * Collects the fluent references under an expression by merging the sets memoized for child nodes.
 */
#include "planner/model/expression_free_vars.h"

namespace vesko::model {

NodeSet ExpressionFreeVars::children_union(Node* e) const {
  NodeSet r;
  for (Node* c : *e) {
    const NodeSet& s = memoized_value(c);
    r.insert(s.begin(), s.end());
  }
  return r;
}

NodeSet ExpressionFreeVars::walk_dot(Node* e) const {
  return memoized_value(e->child(1));
}

NodeSet ExpressionFreeVars::walk_fluent_reference(Node* e) const {
  NodeSet r = children_union(e);
  // Arguments may hold references too, so both are kept.
  r.insert(e);
  return r;
}

}  // namespace vesko::model
