/*
 * Declares the evaluator that maps an expression to its possible values in a relaxed state, with
 * two helpers for argument sets. The walk functions are overrides for the kinds of expression
 * node, and the base walker supplies the child results they combine. For a reference with
 * arguments, prune_impossible_values first trims the argument sets and cartesian_product then
 * lists the tuples to look up.
 */
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "planner/model/expression_walker.h"
#include "planner/model/node.h"

namespace vesko {

namespace model {
// Declarations are enough here, since both types appear only behind references and shared
// pointers.
class ExpressionFactory;
class TypeBase;
}  // namespace model

using ValueSet = std::unordered_set<Node*>;
// From a ground fluent reference to the values it can take in a relaxed
// state; sets only grow.
using RelaxedValues = std::unordered_map<Node*, ValueSet>;

// Evaluates an expression to the set of every value it can take when each
// ground fluent takes any value of its relaxed set.
class AllValuesEvaluator : public model::ExpressionWalker<ValueSet> {
 public:
  // Keeps a reference to the map and not a copy, so the map must outlive the evaluator.
  AllValuesEvaluator(Environment& env, const RelaxedValues& assignments)
      : ExpressionWalker(env), assignments_(assignments) {}

  ValueSet walk_and(Node* e) const override;
  ValueSet walk_or(Node* e) const override;
  ValueSet walk_not(Node* e) const override;
  ValueSet walk_imply(Node* e) const override;
  ValueSet walk_iff(Node* e) const override;
  ValueSet walk_equals(Node* e) const override;
  ValueSet walk_lt(Node* e) const override;
  ValueSet walk_le(Node* e) const override;
  ValueSet walk_gt(Node* e) const override;
  ValueSet walk_ge(Node* e) const override;
  ValueSet walk_times(Node* e) const override;
  ValueSet walk_plus(Node* e) const override;
  ValueSet walk_div(Node* e) const override;
  ValueSet walk_minus(Node* e) const override;
  ValueSet walk_sqrt(Node* e) const override;
  ValueSet walk_in(Node* e) const override;
  ValueSet walk_subset(Node* e) const override;
  ValueSet walk_union(Node* e) const override;
  ValueSet walk_intersection(Node* e) const override;
  ValueSet walk_difference(Node* e) const override;
  ValueSet walk_assign(Node* e) const override;
  ValueSet walk_increase(Node* e) const override;
  ValueSet walk_decrease(Node* e) const override;
  ValueSet walk_in_assign(Node* e) const override;
  ValueSet walk_interval(Node* e) const override;
  ValueSet walk_temporal_expression(Node* e) const override;
  ValueSet walk_start(Node* e) const override;
  ValueSet walk_end(Node* e) const override;
  ValueSet walk_duration(Node* e) const override;
  ValueSet walk_time(Node* e) const override;
  // A literal evaluates to the set holding just its own node, as do numeric constants and instance
  // references below.
  ValueSet walk_true(Node* e) const override { return {e}; }
  ValueSet walk_false(Node* e) const override { return {e}; }
  ValueSet walk_rational_constant(Node* e) const override { return {e}; }
  ValueSet walk_set_constant(Node* e) const override;
  ValueSet walk_integer_constant(Node* e) const override { return {e}; }
  ValueSet walk_dot(Node* e) const override;
  ValueSet walk_forall(Node* e) const override;
  ValueSet walk_unresolved_symbol(Node* e) const override;
  ValueSet walk_fluent_reference(Node* e) const override;
  ValueSet walk_constant_reference(Node* e) const override;
  ValueSet walk_parameter_reference(Node* e) const override;
  ValueSet walk_instance_reference(Node* e) const override { return {e}; }
  ValueSet walk_label_reference(Node* e) const override;
  ValueSet walk_contains(Node* e) const override;
  ValueSet walk_action_status_is(Node* e) const override;

 private:
  model::ExpressionFactory& factory() const;
  // Defined in the source file, so it can be instantiated only there.
  template <class Op>
  ValueSet pairwise(Node* e, bool boolean, Op op) const;

  const RelaxedValues& assignments_;
};

// Erases the numeric values outside the bounds of `type`.
void prune_impossible_values(model::ExpressionFactory& factory, ValueSet& set,
                             const std::shared_ptr<model::TypeBase>& type);

// Every tuple with one element of each set, the first set outermost.
template <class Set>
std::vector<std::vector<typename Set::value_type>> cartesian_product(
    const std::vector<Set>& sets) {
  // Starts with one empty tuple, the seed that each set extends. No sets at all thus give one
  // empty tuple, while any empty set gives no tuples.
  std::vector<std::vector<typename Set::value_type>> out(1);
  for (const Set& s : sets) {
    std::vector<std::vector<typename Set::value_type>> next;
    // The count multiplies with each set: three sets of 10 values make 1000 tuples.
    next.reserve(out.size() * s.size());
    for (const auto& tuple : out)
      for (const auto& v : s) {
        // Each tuple is copied once per value and then extended: {a, b} and {c} go from () to (a),
        // (b) and then to (a, c), (b, c).
        next.push_back(tuple);
        next.back().push_back(v);
      }
    out = std::move(next);
  }
  return out;
}

}  // namespace vesko
