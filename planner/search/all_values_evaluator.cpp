/*
 * Computes the set of values an expression can have by combining the value sets of its children
 * bottom up. Ground fluents supply their sets from the relaxed assignments, constants from their
 * tables, and literals stand for themselves. Operands are combined as if independent, so the
 * result may hold values that no single state gives: with p either true or false, "p and not p"
 * yields both. Values are compared as node pointers, which relies on the factory giving equal
 * constants the same node. Kinds of expression that have no value here throw
 * InvalidParameterError.
 */
#include "planner/search/all_values_evaluator.h"

#include <cmath>

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/numbers.h"
#include "planner/model/types.h"
#include "planner/search/search_state.h"

namespace vesko {

namespace {

bool is_number_pair_integer(model::ExpressionFactory& f, Node* a, Node* b) {
  return f.is_integer_constant(a) && f.is_integer_constant(b);
}

// Brings both numeric kinds to a rational. Anything that is not a rational constant is read as an
// integer constant, so callers must pass numbers only.
rational number(model::ExpressionFactory& f, Node* v) {
  if (f.is_rational_constant(v)) return f.get_rational_constant(v);
  return rational(f.get_integer_constant(v));
}

// Being noreturn lets the value-returning walkers made by VESKO_REJECT end with this call.
[[noreturn]] void reject(const char* text) {
  throw InvalidParameterError(text);
}

}  // namespace

model::ExpressionFactory& AllValuesEvaluator::factory() const {
  return env_.expression_factory();
}

// Applies `op` to each pair from the sets of the two children; equal results merge in the set, and
// an empty operand gives an empty result. With `boolean` set, `op` must return boolean constants
// only, because the loop stops once two results are present.
template <class Op>
ValueSet AllValuesEvaluator::pairwise(Node* e, bool boolean, Op op) const {
  const ValueSet& a = memoized_value(e->child(0));
  const ValueSet& b = memoized_value(e->child(1));
  ValueSet out;
  for (Node* x : a)
    for (Node* y : b) {
      out.insert(op(x, y));
      if (boolean && out.size() == 2) return out;
    }
  return out;
}

// Works from each child's set instead of trying combinations, so the cost is the sum of the set
// sizes and not their product. An empty conjunction is true.
ValueSet AllValuesEvaluator::walk_and(Node* e) const {
  model::ExpressionFactory& f = factory();
  if (e->arity() == 0) return {f.make_boolean_constant(true)};
  bool all_true = true;
  for (Node* c : *e) {
    bool some_true = false;
    for (Node* v : memoized_value(c)) {
      bool b = f.get_boolean_constant(v);
      some_true = some_true || b;
      all_true = all_true && b;
    }
    // One child that can never be true settles the whole conjunction. This also covers a child
    // with an empty set.
    if (!some_true) return {f.make_boolean_constant(false)};
  }
  if (all_true) return {f.make_boolean_constant(true)};
  // Each child can be true and at least one can be false, so both results are possible: {true} and
  // {true, false} give {true, false}.
  return {f.make_boolean_constant(true), f.make_boolean_constant(false)};
}

// Mirror image of walk_and: a child whose values are all true settles the result as true, and
// false alone remains when no child has a true value.
ValueSet AllValuesEvaluator::walk_or(Node* e) const {
  model::ExpressionFactory& f = factory();
  if (e->arity() == 0) return {f.make_boolean_constant(false)};
  bool any_true = false;
  for (Node* c : *e) {
    bool all_true = true;
    for (Node* v : memoized_value(c)) {
      bool b = f.get_boolean_constant(v);
      all_true = all_true && b;
      any_true = any_true || b;
    }
    if (all_true) return {f.make_boolean_constant(true)};
  }
  if (!any_true) return {f.make_boolean_constant(false)};
  return {f.make_boolean_constant(true), f.make_boolean_constant(false)};
}

ValueSet AllValuesEvaluator::walk_not(Node* e) const {
  model::ExpressionFactory& f = factory();
  Node* t = f.make_boolean_constant(true);
  ValueSet out;
  for (Node* v : memoized_value(e->child(0))) {
    // Flips the value by comparing it with the node for true; whatever is not that node counts as
    // false. Two results are all there can be.
    out.insert(v == t ? f.make_boolean_constant(false) : t);
    if (out.size() == 2) break;
  }
  return out;
}

// The only pair that gives false is a true left side with a right side that is not true. Left
// {true, false} and right {false} therefore give both results.
ValueSet AllValuesEvaluator::walk_imply(Node* e) const {
  model::ExpressionFactory& f = factory();
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  return pairwise(e, true,
                  [&](Node* a, Node* b) { return a == t && b != t ? fl : t; });
}

ValueSet AllValuesEvaluator::walk_iff(Node* e) const {
  model::ExpressionFactory& f = factory();
  return pairwise(e, true, [&](Node* a, Node* b) {
    // Pointer equality suffices because both sides are boolean constants.
    return f.make_boolean_constant(a == b);
  });
}

ValueSet AllValuesEvaluator::walk_equals(Node* e) const {
  model::ExpressionFactory& f = factory();
  return pairwise(e, true, [&](Node* a, Node* b) {
    if (a == b) return f.make_boolean_constant(true);
    // An integer and a rational constant are different nodes even when their values agree, so they
    // are compared as numbers: integer 2 equals rational 2. Different nodes of one kind, and
    // instances, count as unequal.
    bool mixed = (f.is_integer_constant(a) && f.is_rational_constant(b)) ||
                 (f.is_rational_constant(a) && f.is_integer_constant(b));
    if (mixed) return f.make_boolean_constant(number(f, a) == number(f, b));
    return f.make_boolean_constant(false);
  });
}

// Two integers are compared directly, without building rationals; as soon as one side is rational,
// both are converted. For {1, 5} < {3} the pairs give true and false, so both are returned.
#define VESKO_COMPARISON(name, op)                                        \
  ValueSet AllValuesEvaluator::name(Node* e) const {                      \
    model::ExpressionFactory& f = factory();                              \
    return pairwise(e, true, [&](Node* a, Node* b) {                      \
      if (is_number_pair_integer(f, a, b))                                \
        return f.make_boolean_constant(f.get_integer_constant(a)          \
                                           op f.get_integer_constant(b)); \
      return f.make_boolean_constant(number(f, a) op number(f, b));       \
    });                                                                   \
  }
VESKO_COMPARISON(walk_lt, <)
VESKO_COMPARISON(walk_le, <=)
VESKO_COMPARISON(walk_gt, >)
VESKO_COMPARISON(walk_ge, >=)
#undef VESKO_COMPARISON

namespace {

// Two integers give an integer constant for all four operators, division included. If either side
// is rational, so is the result.
Node* arithmetic(model::ExpressionFactory& f, Node* a, Node* b, char op) {
  if (is_number_pair_integer(f, a, b)) {
    const integer& x = f.get_integer_constant(a);
    const integer& y = f.get_integer_constant(b);
    switch (op) {
      case '+':
        return f.make_integer_constant(x + y);
      case '-':
        return f.make_integer_constant(x - y);
      case '*':
        return f.make_integer_constant(x * y);
      default:
        return f.make_integer_constant(x / y);
    }
  }
  rational x = number(f, a), y = number(f, b);
  switch (op) {
    case '+':
      return f.make_rational_constant(x + y);
    case '-':
      return f.make_rational_constant(x - y);
    case '*':
      return f.make_rational_constant(x * y);
    default:
      return f.make_rational_constant(x / y);
  }
}

}  // namespace

ValueSet AllValuesEvaluator::walk_minus(Node* e) const {
  model::ExpressionFactory& f = factory();
  return pairwise(e, false,
                  [&](Node* a, Node* b) { return arithmetic(f, a, b, '-'); });
}

// Operand order matters, and pairwise keeps it: the left argument comes from child 0, the right
// one from child 1.
ValueSet AllValuesEvaluator::walk_div(Node* e) const {
  model::ExpressionFactory& f = factory();
  return pairwise(e, false,
                  [&](Node* a, Node* b) { return arithmetic(f, a, b, '/'); });
}

// Folds the children into a set of partial sums, starting at 0, which is also the result without
// children. {1, 2} plus {1, 2} goes from {0} to {1, 2} to {2, 3, 4}; merging equal sums at each
// step keeps the set from growing with every combination.
ValueSet AllValuesEvaluator::walk_plus(Node* e) const {
  model::ExpressionFactory& f = factory();
  ValueSet running{f.make_integer_constant(integer(0))};
  for (Node* c : *e) {
    ValueSet next;
    for (Node* r : running)
      for (Node* s : memoized_value(c)) next.insert(arithmetic(f, r, s, '+'));
    running = std::move(next);
  }
  return running;
}

// Same fold as walk_plus, starting at 1 so that the first child passes through unchanged.
ValueSet AllValuesEvaluator::walk_times(Node* e) const {
  model::ExpressionFactory& f = factory();
  ValueSet running{f.make_integer_constant(integer(1))};
  for (Node* c : *e) {
    ValueSet next;
    for (Node* r : running)
      for (Node* s : memoized_value(c)) next.insert(arithmetic(f, r, s, '*'));
    running = std::move(next);
  }
  return running;
}

ValueSet AllValuesEvaluator::walk_sqrt(Node* e) const {
  model::ExpressionFactory& f = factory();
  // The second child is read straight from the expression and not evaluated, so it must be an
  // integer constant itself.
  unsigned long digits =
      static_cast<unsigned long>(f.get_integer_constant(e->child(1)));
  ValueSet out;
  for (Node* v : memoized_value(e->child(0))) {
    double root = std::sqrt(static_cast<double>(number(f, v)));
    // The root is computed in double precision, then rounded. It is made as a rational constant
    // even when whole, which walk_equals and the comparisons accept beside integers.
    out.insert(f.make_rational_constant(round(rational(root), digits)));
  }
  return out;
}

// A fluent without arguments is its own key in the assignments. With arguments, each combination
// of argument values names one ground fluent, and the result is the union of their sets.
ValueSet AllValuesEvaluator::walk_fluent_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(e);
  if (e->arity() == 0) {
    auto it = assignments_.find(e);
    if (it == assignments_.end())
      throw InvalidParameterError("Missing value for fluent: ")
          << fluent->name();
    return it->second;
  }
  std::vector<ValueSet> args;
  for (std::size_t i = 0; i < e->arity(); ++i) {
    args.push_back(memoized_value(e->child(i)));
    // Must happen before the product: an argument computed outside the parameter's bounds would
    // name a ground fluent for which no entry need exist, and the lookup below would throw.
    prune_impossible_values(f, args.back(), fluent->parameters()[i]->type());
  }
  ValueSet out;
  for (const auto& tuple : cartesian_product(args)) {
    // The assignments are keyed by node, so the lookup relies on the factory returning the very
    // node used as the key.
    Node* g = f.make_fluent_reference(fluent, tuple);
    auto it = assignments_.find(g);
    if (it == assignments_.end())
      throw InvalidParameterError("Missing value for fluent function: ")
          << print_expression(g);
    out.insert(it->second.begin(), it->second.end());
  }
  return out;
}

// Like a fluent reference, but each argument tuple gives one value from the constant's table, with
// the default filling the gaps. A constant without a table, or a tuple with neither entry nor
// default, throws.
ValueSet AllValuesEvaluator::walk_constant_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  std::shared_ptr<model::ConstantImpl> constant =
      f.get_constant_from_reference(e);
  std::shared_ptr<model::FunctionValueImpl> table = constant->value();
  auto unknown = [&]() {
    return InvalidParameterError("Unknown value for constant: ")
           << constant->name();
  };
  if (table == nullptr) throw unknown();
  if (e->arity() == 0) {
    Node* d = table->default_value();
    if (d == nullptr) throw unknown();
    return {d};
  }
  std::vector<ValueSet> args;
  for (std::size_t i = 0; i < e->arity(); ++i) {
    // A copy, because pruning erases from it.
    args.push_back(memoized_value(e->child(i)));
    prune_impossible_values(f, args.back(), constant->parameters()[i]->type());
  }
  ValueSet out;
  for (const auto& tuple : cartesian_product(args)) {
    Node* v = table->assignment(tuple);
    if (v == nullptr) v = table->default_value();
    if (v == nullptr) throw unknown();
    out.insert(v);
  }
  return out;
}

// These kinds need an override but have no value set, so reaching one is an error of the caller's
// expression.
#define VESKO_REJECT(name, text) \
  ValueSet AllValuesEvaluator::name(Node*) const { reject(text); }
VESKO_REJECT(walk_in, "Trying to evaluate a set in expression")
VESKO_REJECT(walk_subset, "Trying to evaluate a set subset expression")
VESKO_REJECT(walk_union, "Trying to evaluate a set union expression")
VESKO_REJECT(walk_intersection,
             "Trying to evaluate a set intersection expression")
VESKO_REJECT(walk_difference, "Trying to evaluate a set difference expression")
VESKO_REJECT(walk_assign, "Trying to evaluate an assign expression")
VESKO_REJECT(walk_increase, "Trying to evaluate an increase expression")
VESKO_REJECT(walk_decrease, "Trying to evaluate an decrease expression")
VESKO_REJECT(walk_in_assign, "Trying to evaluate an in-assign expression")
VESKO_REJECT(walk_interval, "Trying to evaluate an interval expression")
VESKO_REJECT(walk_temporal_expression,
             "Trying to evaluate a temporal expression")
VESKO_REJECT(walk_start, "Trying to evaluate a start expression")
VESKO_REJECT(walk_end, "Trying to evaluate an end expression")
VESKO_REJECT(walk_duration, "Trying to evaluate a duration expression")
VESKO_REJECT(walk_time, "Trying to evaluate a #t expression")
VESKO_REJECT(walk_set_constant, "Trying to evaluate a set constant expression")
VESKO_REJECT(walk_dot, "Trying to evaluate a dot expression")
VESKO_REJECT(walk_forall, "Trying to evaluate a forall expression")
VESKO_REJECT(walk_unresolved_symbol,
             "Trying to evaluate an unresolved symbol expression")
VESKO_REJECT(walk_parameter_reference,
             "Trying to evaluate a parameter reference")
VESKO_REJECT(walk_label_reference, "Trying to evaluate a label expression")
VESKO_REJECT(walk_contains, "Trying to evaluate a contains expression")
VESKO_REJECT(walk_action_status_is,
             "Trying to evaluate an action status is expression")
#undef VESKO_REJECT

void prune_impossible_values(model::ExpressionFactory& f, ValueSet& set,
                             const std::shared_ptr<model::TypeBase>& type) {
  // Only numeric types are pruned; the set is left as it is for others.
  if (!type->is_integer() && !type->is_rational()) return;
  for (auto it = set.begin(); it != set.end();) {
    if (check_domain(f, *it, type))
      ++it;
    else
      it = set.erase(it);
  }
}

}  // namespace vesko
