/*
 * Turns time points into an anchor flag with an offset, and duration constraints into a pair of
 * bounds and back. timing matches a time point against a few fixed shapes and throws on anything
 * else. update_duration_bound walks a constraint and tightens the caller's DurationBounds, which
 * can gather several constraints over several calls; update_duration_expression then builds a
 * single constraint from the result. The functions keep no state of their own.
 */
#include "planner/timing/timing.h"

#include <sstream>
#include <vector>

#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"

namespace vesko {

namespace {

bool is_number(model::ExpressionFactory& f, Node* e) {
  return f.is_integer_constant(e) || f.is_rational_constant(e);
}

using Timing = std::pair<bool, rational>;

// The anchor flag with the number `e`, made in place.
Timing number(model::ExpressionFactory& f, bool from_start, Node* e) {
  if (f.is_integer_constant(e))
    return Timing(from_start, f.get_integer_constant(e));
  return Timing(from_start, f.get_rational_constant(e));
}

[[noreturn]] void short_time_point(Node* e) {
  throw InternalError("A time point needs two operands: ")
      << print_expression(e);
}

}  // namespace

std::pair<bool, rational> timing(model::ExpressionFactory& f, Node* e) {
  if (f.is_start_anchor(e)) return Timing(true, 0);
  if (f.is_plus(e)) {
    // The operand count is checked before child(0) and child(1) are read.
    if (e->arity() < 2) short_time_point(e);
    // Operand order counts: start + 5 gives (true, 5), while 5 + start matches no form and throws.
    if (f.is_start_anchor(e->child(0)) && is_number(f, e->child(1)))
      return number(f, true, e->child(1));
    throw InternalError("");
  }
  if (f.is_minus(e)) {
    if (e->arity() < 2) short_time_point(e);
    // The offset is kept as written: end - 3 gives (false, 3), not (false, -3).
    if (f.is_end_anchor(e->child(0)) && is_number(f, e->child(1)))
      return number(f, false, e->child(1));
    throw InternalError("");
  }
  if (f.is_end_anchor(e)) return Timing(false, 0);
  if (is_number(f, e)) return number(f, true, e);
  throw InternalError("");
}

void update_duration_bound(model::ExpressionFactory& f, Node* e,
                           DurationBounds& b) {
  if (f.is_and(e)) {
    for (Node* c : *e) update_duration_bound(f, c, b);
    return;
  }
  const bool two = e->arity() == 2 && f.is_duration_anchor(e->child(0)) &&
                   is_number(f, e->child(1));
  if (!two) throw InternalError("") << print_expression(e);
  const Timing bound = number(f, true, e->child(1));
  const rational& c = bound.second;
  // Set in place: a bound's value is not copied twice.
  auto set = [&](Bound<rational>& to, bool strict) {
    to.value = c;
    to.strict = strict;
  };
  auto at_most = [&](bool strict) {
    // With an upper bound of <= 5, a new < 5 replaces it, and a later <= 5 or <= 7 changes
    // nothing.
    if (!b.has_upper || c < b.upper.value || (strict && c == b.upper.value)) {
      set(b.upper, strict);
      b.has_upper = true;
    }
  };
  auto at_least = [&](bool strict) {
    // The lower bound starts at 0, so >= -3 leaves it alone and > 0 makes it strict.
    if (c > b.lower.value || (strict && c == b.lower.value))
      set(b.lower, strict);
  };
  if (f.is_le(e)) {
    at_most(false);
  } else if (f.is_lt(e)) {
    at_most(true);
  } else if (f.is_ge(e)) {
    at_least(false);
  } else if (f.is_gt(e)) {
    at_least(true);
  } else if (f.is_equals(e) || f.is_assign(e)) {
    at_least(false);
    at_most(false);
  } else {
    throw InternalError("") << print_expression(e);
  }
}

Node* update_duration_expression(model::ExpressionFactory& f,
                                 const DurationBounds& b) {
  Node* d = f.make_duration_anchor();
  Node* lower = f.make_rational_constant(b.lower.value);
  // has_upper is tested first because an unset upper value is 0, like the initial lower value:
  // without the test, an unconstrained action would get duration = 0.
  if (b.has_upper && b.lower.value == b.upper.value && !b.lower.strict &&
      !b.upper.strict)
    return f.make_equals(d, lower);
  std::vector<Node*> parts;
  parts.push_back(b.lower.strict ? f.make_gt(d, lower) : f.make_ge(d, lower));
  if (b.has_upper) {
    Node* upper = f.make_rational_constant(b.upper.value);
    parts.push_back(b.upper.strict ? f.make_lt(d, upper) : f.make_le(d, upper));
  }
  return f.make_and(parts);
}

}  // namespace vesko
