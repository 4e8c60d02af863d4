// The expression simplifier. Each rule works on the already simplified
// children; constants fold with the exact number types, so the result of a
// fold is the factory's interned constant of that value. Rules that would
// need a type to decide (equality of a set constant with a number, say)
// rebuild the node instead of guessing.
#include "planner/model/expression_simplifier.h"

#include <cmath>

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"

namespace vesko::model {

bool ExpressionSimplifier::is_numeric(Node* e) const {
  return factory().is_integer_constant(e) || factory().is_rational_constant(e);
}

rational ExpressionSimplifier::numeric_value(Node* e) const {
  if (factory().is_integer_constant(e))
    return rational(factory().get_integer_constant(e));
  return factory().get_rational_constant(e);
}

// (not true) -> false, (not false) -> true; (not (not x)) stays.
Node* ExpressionSimplifier::walk_not(Node* e) const {
  ExpressionFactory& f = factory();
  Node* a = child_value(e, 0);
  if (f.is_boolean_constant(a))
    return f.make_boolean_constant(!f.get_boolean_constant(a));
  return f.make_not(a);
}

// (and ... false ...) -> false; true operands dropped; (and) -> true;
// (and x) -> x.
Node* ExpressionSimplifier::walk_and(Node* e) const {
  ExpressionFactory& f = factory();
  std::vector<Node*> kept;
  for (Node* c : *e) {
    Node* v = memoized_value(c);
    if (f.is_boolean_constant(v)) {
      if (!f.get_boolean_constant(v)) return v;
      continue;
    }
    kept.push_back(v);
  }
  if (kept.empty()) return f.make_boolean_constant(true);
  if (kept.size() == 1) return kept[0];
  return f.make_and(kept);
}

// (or ... true ...) -> true; false operands dropped; (or) -> false;
// (or x) -> x.
Node* ExpressionSimplifier::walk_or(Node* e) const {
  ExpressionFactory& f = factory();
  std::vector<Node*> kept;
  for (Node* c : *e) {
    Node* v = memoized_value(c);
    if (f.is_boolean_constant(v)) {
      if (f.get_boolean_constant(v)) return v;
      continue;
    }
    kept.push_back(v);
  }
  if (kept.empty()) return f.make_boolean_constant(false);
  if (kept.size() == 1) return kept[0];
  return f.make_or(kept);
}

// (implies true b) -> b; (implies false b) -> true; (implies a false) ->
// (not a); (implies a true) -> true.
Node* ExpressionSimplifier::walk_imply(Node* e) const {
  ExpressionFactory& f = factory();
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (f.is_boolean_constant(a))
    return f.get_boolean_constant(a) ? b : f.make_boolean_constant(true);
  if (f.is_boolean_constant(b))
    return f.get_boolean_constant(b) ? b : f.make_not(a);
  return f.make_imply(a, b);
}

// (iff true b) -> b; (iff false b) -> simplify (not b); and symmetrically.
Node* ExpressionSimplifier::walk_iff(Node* e) const {
  ExpressionFactory& f = factory();
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (f.is_boolean_constant(a))
    return f.get_boolean_constant(a) ? b : (*this)(f.make_not(b));
  if (f.is_boolean_constant(b))
    return f.get_boolean_constant(b) ? a : (*this)(f.make_not(a));
  return f.make_iff(a, b);
}

namespace {

bool is_number(ExpressionFactory& f, Node* n) {
  return f.is_integer_constant(n) || f.is_rational_constant(n);
}

rational number_of(ExpressionFactory& f, Node* n) {
  return f.is_integer_constant(n) ? rational(f.get_integer_constant(n))
                                  : f.get_rational_constant(n);
}

// A value whose equality with another follows from the nodes alone: a
// number, a Boolean, an instance, or a set constant of such values.
bool is_ground_value(ExpressionFactory& f, Node* n) {
  if (f.is_set_constant(n)) {
    for (Node* e : *n)
      if (!is_ground_value(f, e)) return false;
    return true;
  }
  return is_number(f, n) || f.is_boolean_constant(n) ||
         f.is_instance_reference(n);
}

// Equality of two ground values: numbers by value, Booleans and instances
// by identity, sets as sets; values of different kinds differ.
bool ground_equal(ExpressionFactory& f, Node* a, Node* b) {
  if (a == b) return true;
  if (is_number(f, a) && is_number(f, b))
    return number_of(f, a) == number_of(f, b);
  if (!(f.is_set_constant(a) && f.is_set_constant(b))) return false;
  auto covered = [&f](Node* x, Node* y) {
    for (Node* u : *x) {
      bool found = false;
      for (Node* v : *y) {
        if (ground_equal(f, u, v)) {
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  };
  return covered(a, b) && covered(b, a);
}

}  // namespace

// (== x x) -> true; two numbers compare by value, two Booleans or two
// instances by identity, two set constants of such values as sets. Anything
// else, and a pair of different kinds, is rebuilt.
Node* ExpressionSimplifier::walk_equals(Node* e) const {
  ExpressionFactory& f = factory();
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (a == b) return f.make_boolean_constant(true);
  const bool same_kind =
      (is_number(f, a) && is_number(f, b)) ||
      (f.is_boolean_constant(a) && f.is_boolean_constant(b)) ||
      (f.is_instance_reference(a) && f.is_instance_reference(b)) ||
      (f.is_set_constant(a) && f.is_set_constant(b));
  if (same_kind && is_ground_value(f, a) && is_ground_value(f, b))
    return f.make_boolean_constant(ground_equal(f, a, b));
  return f.make_equals(a, b);
}

Node* ExpressionSimplifier::walk_lt(Node* e) const {
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (is_numeric(a) && is_numeric(b))
    return factory().make_boolean_constant(numeric_value(a) < numeric_value(b));
  return factory().make_lt(a, b);
}

Node* ExpressionSimplifier::walk_le(Node* e) const {
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (is_numeric(a) && is_numeric(b))
    return factory().make_boolean_constant(numeric_value(a) <=
                                           numeric_value(b));
  return factory().make_le(a, b);
}

Node* ExpressionSimplifier::walk_gt(Node* e) const {
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (is_numeric(a) && is_numeric(b))
    return factory().make_boolean_constant(numeric_value(a) > numeric_value(b));
  return factory().make_gt(a, b);
}

Node* ExpressionSimplifier::walk_ge(Node* e) const {
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (is_numeric(a) && is_numeric(b))
    return factory().make_boolean_constant(numeric_value(a) >=
                                           numeric_value(b));
  return factory().make_ge(a, b);
}

// (+ 1 x 2) -> (+ x 3): the constants fold into one, placed last; its kind
// follows the accumulated values (rational when the rational part is not 0).
// With no constant left, (+ x 0) -> (+ x), not unwrapped.
Node* ExpressionSimplifier::walk_plus(Node* e) const {
  ExpressionFactory& f = factory();
  rational rsum;
  integer isum;
  std::vector<Node*> kept;
  for (Node* c : *e) {
    Node* v = memoized_value(c);
    if (f.is_rational_constant(v))
      rsum += f.get_rational_constant(v);
    else if (f.is_integer_constant(v))
      isum += f.get_integer_constant(v);
    else
      kept.push_back(v);
  }
  Node* folded = nullptr;
  if (rsum != rational(0))
    folded = f.make_rational_constant(rsum + rational(isum));
  else if (isum != integer(0))
    folded = f.make_integer_constant(isum);
  if (kept.empty())
    return folded != nullptr ? folded : f.make_integer_constant(integer(0));
  if (folded != nullptr) kept.push_back(folded);
  return f.make_plus(kept);
}

// The same with products and 1; a zero factor does not absorb the others.
Node* ExpressionSimplifier::walk_times(Node* e) const {
  ExpressionFactory& f = factory();
  rational rprod(1);
  integer iprod(1);
  std::vector<Node*> kept;
  for (Node* c : *e) {
    Node* v = memoized_value(c);
    if (f.is_rational_constant(v))
      rprod *= f.get_rational_constant(v);
    else if (f.is_integer_constant(v))
      iprod *= f.get_integer_constant(v);
    else
      kept.push_back(v);
  }
  Node* folded = nullptr;
  if (rprod != rational(1))
    folded = f.make_rational_constant(rprod * rational(iprod));
  else if (iprod != integer(1))
    folded = f.make_integer_constant(iprod);
  if (kept.empty())
    return folded != nullptr ? folded : f.make_integer_constant(integer(1));
  if (folded != nullptr) kept.push_back(folded);
  return f.make_times(kept);
}

Node* ExpressionSimplifier::walk_minus(Node* e) const {
  ExpressionFactory& f = factory();
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (f.is_integer_constant(a) && f.is_integer_constant(b))
    return f.make_integer_constant(f.get_integer_constant(a) -
                                   f.get_integer_constant(b));
  if (is_numeric(a) && is_numeric(b))
    return f.make_rational_constant(numeric_value(a) - numeric_value(b));
  return f.make_minus(a, b);
}

// (/ 7 2) -> 3 over integers (truncated toward zero); exact otherwise. A
// zero divisor raises the number layer's error.
Node* ExpressionSimplifier::walk_div(Node* e) const {
  ExpressionFactory& f = factory();
  Node* a = child_value(e, 0);
  Node* b = child_value(e, 1);
  if (f.is_integer_constant(a) && f.is_integer_constant(b))
    return f.make_integer_constant(f.get_integer_constant(a) /
                                   f.get_integer_constant(b));
  if (is_numeric(a) && is_numeric(b))
    return f.make_rational_constant(numeric_value(a) / numeric_value(b));
  return f.make_div(a, b);
}

// (sqrt c p) -> round(rational(sqrt(double(c))), p) for a numeric constant
// c; p is read from the node's own second child.
Node* ExpressionSimplifier::walk_sqrt(Node* e) const {
  ExpressionFactory& f = factory();
  const unsigned long places =
      static_cast<unsigned long>(f.get_integer_constant(e->child(1)));
  Node* a = child_value(e, 0);
  if (is_numeric(a)) {
    const double root = std::sqrt(static_cast<double>(numeric_value(a)));
    return f.make_rational_constant(round(rational(root), places));
  }
  return f.make_sqrt(a, e->child(1));
}

// c(args) -> the value stored for the simplified args, when there is one.
Node* ExpressionSimplifier::walk_constant_reference(Node* e) const {
  ExpressionFactory& f = factory();
  const std::shared_ptr<ConstantImpl> constant =
      f.get_constant_from_reference(e);
  const std::vector<Node*> args = child_values(e);
  if (const std::shared_ptr<FunctionValueImpl> table = constant->value()) {
    if (Node* v = table->assignment(args)) return v;
  }
  return f.make_constant_reference(constant, args);
}

}  // namespace vesko::model
