#pragma once

#include <cstdint>

#include "planner/model/env_object.h"
#include "planner/model/expression_payload.h"
#include "planner/model/node.h"
#include "planner/model/node_memo.h"

namespace vesko::model {

// Computes a value of type T for an expression and for every node below
// it. A walker derives from this template and implements one walk_<kind>
// per node kind; the template supplies an iterative post-order traversal,
// the dispatch by kind code and a memo of every value computed, kept until
// clear_memoization.
//
// Contract of every walk_<kind>(n): it is called at most once per node
// between two clears; every child of `n` has a memo entry already and is
// read through memoized_value (never walked by hand); the value is returned,
// not stored. A walk operation may run other walkers.
template <class T>
class ExpressionWalker : public EnvObject {
 public:
  explicit ExpressionWalker(Environment& env) : EnvObject(env) {}
  ~ExpressionWalker() override = default;

  // Walks `e` and every node below it without a memo entry, then returns
  // the value of `e`. The reference stays valid until clear_memoization.
  virtual const T& operator()(Node* e) const;
  virtual void clear_memoization() const;

  virtual T walk_and(Node* e) const = 0;
  virtual T walk_or(Node* e) const = 0;
  virtual T walk_not(Node* e) const = 0;
  virtual T walk_imply(Node* e) const = 0;
  virtual T walk_iff(Node* e) const = 0;
  virtual T walk_equals(Node* e) const = 0;
  virtual T walk_lt(Node* e) const = 0;
  virtual T walk_le(Node* e) const = 0;
  virtual T walk_gt(Node* e) const = 0;
  virtual T walk_ge(Node* e) const = 0;
  virtual T walk_times(Node* e) const = 0;
  virtual T walk_plus(Node* e) const = 0;
  virtual T walk_div(Node* e) const = 0;
  virtual T walk_minus(Node* e) const = 0;
  virtual T walk_sqrt(Node* e) const = 0;
  virtual T walk_in(Node* e) const = 0;
  virtual T walk_subset(Node* e) const = 0;
  virtual T walk_union(Node* e) const = 0;
  virtual T walk_intersection(Node* e) const = 0;
  virtual T walk_difference(Node* e) const = 0;
  virtual T walk_assign(Node* e) const = 0;
  virtual T walk_increase(Node* e) const = 0;
  virtual T walk_decrease(Node* e) const = 0;
  virtual T walk_in_assign(Node* e) const = 0;
  virtual T walk_interval(Node* e) const = 0;
  virtual T walk_temporal_expression(Node* e) const = 0;
  virtual T walk_start(Node* e) const = 0;
  virtual T walk_end(Node* e) const = 0;
  virtual T walk_duration(Node* e) const = 0;
  virtual T walk_time(Node* e) const = 0;
  virtual T walk_true(Node* e) const = 0;
  virtual T walk_false(Node* e) const = 0;
  virtual T walk_rational_constant(Node* e) const = 0;
  virtual T walk_set_constant(Node* e) const = 0;
  virtual T walk_integer_constant(Node* e) const = 0;
  // The scoping node.
  virtual T walk_dot(Node* e) const = 0;
  virtual T walk_forall(Node* e) const = 0;
  virtual T walk_unresolved_symbol(Node* e) const = 0;
  virtual T walk_fluent_reference(Node* e) const = 0;
  virtual T walk_constant_reference(Node* e) const = 0;
  virtual T walk_parameter_reference(Node* e) const = 0;
  virtual T walk_instance_reference(Node* e) const = 0;
  virtual T walk_label_reference(Node* e) const = 0;
  virtual T walk_contains(Node* e) const = 0;
  virtual T walk_action_status_is(Node* e) const = 0;

  // The stored value of `n`; InternalError when `n` was never walked.
  virtual const T& memoized_value(Node* n) const;
  // Dispatches `n` to its walk operation and memoizes the result.
  virtual void evaluate_and_cache_expression(Node* n) const;
  // Stores (`n`, `v`) unless `n` has a value already. An override may store
  // another value, and ends with the same insert-unless-present.
  virtual void do_memoize_value(Node* n, T v) const;
  virtual bool is_memoized(Node* n) const;

 protected:
  mutable NodeMemo<T> memo_;
  // For a walker of nodes: the kinds under which the walk may change a
  // node. A node that holds none of them (see Node::kinds) is its own value
  // and is not entered. All kinds by default.
  std::uint64_t changing_kinds_ = ~std::uint64_t{0};
};

}  // namespace vesko::model

#include "planner/model/expression_walker.template"
