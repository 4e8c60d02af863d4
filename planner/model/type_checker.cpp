// Each walk reads its children's types from the memo, checks them against
// its kind's rule and returns the node's type. Numeric types carry bounds:
// a constant is bounded to its value, and sums, differences, products and
// quotients take interval arithmetic over the operands' bounds (missing
// bounds are infinities). Types come interned from the model factory, so
// the checker compares them by identity.

#include "planner/model/type_checker.h"

#include <optional>
#include <sstream>

#include "planner/model/anml_printer.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/type_bounds.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

using TypePtr = ExpressionTypeChecker::TypePtr;

bool is_numeric(const TypePtr& t) {
  return t->is_integer() || t->is_rational();
}

// The optional bounds of a numeric type, as rationals.
struct Range {
  // An empty optional means that the type has no bound on that side.
  std::optional<rational> lower;
  std::optional<rational> upper;
};

// The type must be numeric: whatever is not an integer type is cast to a rational type without a
// further test. Integer bounds become rationals so that mixed pairs can be compared directly.
Range range_of(const TypePtr& t) {
  Range r;
  if (t->is_integer()) {
    const auto& i = static_cast<const IntegerTypeBase&>(*t);
    if (i.has_lower_bound()) r.lower = rational(i.lower_bound());
    if (i.has_upper_bound()) r.upper = rational(i.upper_bound());
  } else {
    const auto& q = static_cast<const RationalTypeBase&>(*t);
    if (q.has_lower_bound()) r.lower = q.lower_bound();
    if (q.has_upper_bound()) r.upper = q.upper_bound();
  }
  return r;
}

// The bounds pair of an operand: missing bounds are infinities.
std::pair<PossiblyInfiniteRational, PossiblyInfiniteRational> bounds_of(
    const TypePtr& t) {
  // An integer type with the lower bound 0 and no upper bound gives the pair (0, +inf).
  Range r = range_of(t);
  return {r.lower ? PossiblyInfiniteRational(*r.lower)
                  : PossiblyInfiniteRational::minus_infinity(),
          r.upper ? PossiblyInfiniteRational(*r.upper)
                  : PossiblyInfiniteRational::plus_infinity()};
}

// Whether the user type `sub` derives, transitively, from `super`.
bool is_subtype(const TypePtr& sub, const TypePtr& super) {
  // Built-in types have no hierarchy: a `super` that is not a user type ends the question here,
  // and a `sub` that is not one makes the cast below yield null.
  if (!super->is_user_defined()) return false;
  auto user = dynamic_cast<const UserTypeImpl*>(sub.get());
  return user != nullptr && user->is_derived_from(super, true);
}

// Joins the two halves of the message and the printed expression, as in "Found an and having a
// non-boolean operand: " followed by the node. The construct half therefore has to end with the
// words that lead into the fault.
[[noreturn]] void fail(const char* construct, const char* fault, Node* e) {
  TypeCheckingError err;
  err << construct << fault << print_expression(e);
  throw err;
}

}  // namespace

// These two types are made once per checker and not by the model factory, so every walk that
// returns one of them hands out the same object.
ExpressionTypeChecker::ExpressionTypeChecker(Environment& env)
    : ExpressionWalker<TypePtr>(env) {
  void_type_ = std::make_shared<VoidType>();
  interval_type_ = std::make_shared<IntervalType>();
}

ExpressionTypeChecker::~ExpressionTypeChecker() = default;

// `t1` is the expected or assigned-to type and `t2` the one supplied, so the argument order
// matters unless `symmetric` is set, which walk_equals does. Callers must keep the target first: a
// rational target takes an integer, while an integer target refuses a rational.
bool ExpressionTypeChecker::compatible_operands(TypePtr t1, TypePtr t2,
                                                bool symmetric) const {
  // Identity is enough for equal types, since interned types share one object. This is also the
  // way two booleans pass, as no later test accepts them.
  if (t1 == t2) return true;
  if (t1->is_set() && t2->is_set()) {
    // Sets are matched by the kind of their elements and numeric bounds are not compared, so sets
    // of integers in [0, 3] and in [5, 9] are compatible. A void element type marks the empty set,
    // which goes with any set. The `symmetric` flag has no effect on this branch.
    auto e1 = static_cast<const SetTypeBase&>(*t1).type();
    auto e2 = static_cast<const SetTypeBase&>(*t2).type();
    return e1->is_void() || e2->is_void() ||
           (e1->is_integer() && e2->is_integer()) ||
           (e1->is_rational() && e2->is_rational());
  }
  if ((t1->is_integer() && t2->is_integer()) ||
      (t1->is_rational() && t2->is_rational()) ||
      (t1->is_rational() && t2->is_integer()))
    return bounds_compatible(t1, t2, symmetric);
  // An integer on the left of a rational is accepted for an equality alone; in an assignment it
  // would put a rational into an integer target.
  if (t1->is_integer() && t2->is_rational() && symmetric)
    return bounds_compatible(t1, t2, symmetric);
  // An object of a subtype may stand where its supertype is expected (typed
  // PDDL and ANML declare hierarchies); an equality also the other way.
  return is_subtype(t2, t1) || (symmetric && is_subtype(t1, t2));
}

// Returns false in one case: an assignment whose ranges have no value in common. For a target in
// [0, 10], a value in [12, 15] is refused, one in [5, 15] is accepted with a warning, and one in
// [2, 3] is accepted silently. An equality is accepted in all cases and warns when the ranges are
// disjoint.
bool ExpressionTypeChecker::bounds_compatible(const TypePtr& t1,
                                              const TypePtr& t2,
                                              bool symmetric) const {
  const Range r1 = range_of(t1);
  const Range r2 = range_of(t2);
  auto warn = [&](const char* text) {
    env().warning_manager().warn(text + t1->reference_name() + " and " +
                                 t2->reference_name());
  };
  constexpr const char* kAssignment =
      "Assignment operands bounds not compatible: ";
  constexpr const char* kEquality = "Equality operands bounds not compatible: ";
  // Low side: t2 reaches below t1.
  if (r1.lower && (!r2.lower || *r2.lower < *r1.lower)) {
    // Without an upper bound `t2` cannot lie wholly below `t1`, so the ranges then count as
    // overlapping.
    const bool disjoint = r2.upper && *r2.upper < *r1.lower;
    if (symmetric) {
      if (disjoint) warn(kEquality);
      // Leaving before the high side is tested loses nothing: a `t2` that starts below `t1` cannot
      // lie wholly above it.
      return true;
    }
    if (disjoint) return false;
    // The ranges overlap in part, so whether the value fits is not known from the types; hence a
    // warning and not an error.
    warn(kAssignment);
    return true;
  }
  // High side: t2 reaches above t1.
  if (r1.upper && (!r2.upper || *r2.upper > *r1.upper)) {
    // The mirror of the low side: with no lower bound, `t2` cannot lie wholly above `t1`.
    const bool disjoint = r2.lower && *r2.lower > *r1.upper;
    if (symmetric) {
      if (disjoint) warn(kEquality);
      return true;
    }
    if (disjoint) return false;
    warn(kAssignment);
    return true;
  }
  // Reached when `t2` stays within the bounds of `t1`, or when `t1` has none.
  return true;
}

// Decides membership by kind: numeric bounds are left out, so an integer bounded to 7 may be
// looked up in a set of integers in [0, 3]. Unlike compatible_operands, it does not let an integer
// stand for a rational element. A void element type, that of the empty set, accepts any candidate.
bool ExpressionTypeChecker::fits_element(const TypePtr& t,
                                         const TypePtr& element) const {
  return t == element || element->is_void() || is_subtype(t, element) ||
         (t->is_integer() && element->is_integer()) ||
         (t->is_rational() && element->is_rational());
}

// Serves any number of operands, from the single one of a not to the many of an and. With no
// operands nothing can fail and the result is boolean.
TypePtr ExpressionTypeChecker::walk_boolean_connective(
    Node* e, const char* construct) const {
  for (Node* c : *e)
    if (!memoized_value(c)->is_boolean())
      fail(construct, "non-boolean operand: ", e);
  return env().model_factory()->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_and(Node* e) const {
  return walk_boolean_connective(e, "Found an and having a ");
}

TypePtr ExpressionTypeChecker::walk_or(Node* e) const {
  return walk_boolean_connective(e, "Found an or having a ");
}

TypePtr ExpressionTypeChecker::walk_imply(Node* e) const {
  return walk_boolean_connective(e, "Found an imply having a ");
}

TypePtr ExpressionTypeChecker::walk_iff(Node* e) const {
  return walk_boolean_connective(e, "Found an iff having a ");
}

TypePtr ExpressionTypeChecker::walk_not(Node* e) const {
  return walk_boolean_connective(e, "Found a not having a ");
}

// The symmetric check lets the two sides come in either order, so an integer may equal a rational
// and a supertype may equal its subtype.
TypePtr ExpressionTypeChecker::walk_equals(Node* e) const {
  if (!compatible_operands(memoized_value(e->child(0)),
                           memoized_value(e->child(1)), true))
    fail("Found an equality having ", "non-compatible operands: ", e);
  return env().model_factory()->make_boolean_type();
}

// Only the kind of the operands counts. Their bounds are not compared, so 3 < 1 is a well-typed
// boolean.
TypePtr ExpressionTypeChecker::walk_comparison(Node* e,
                                               const char* construct) const {
  if (!is_numeric(memoized_value(e->child(0))) ||
      !is_numeric(memoized_value(e->child(1))))
    fail(construct, "non-numeric operand: ", e);
  return env().model_factory()->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_lt(Node* e) const {
  return walk_comparison(e, "Found a '<' having a ");
}

TypePtr ExpressionTypeChecker::walk_le(Node* e) const {
  return walk_comparison(e, "Found a '<=' having a ");
}

TypePtr ExpressionTypeChecker::walk_gt(Node* e) const {
  return walk_comparison(e, "Found a '>' having a ");
}

TypePtr ExpressionTypeChecker::walk_ge(Node* e) const {
  return walk_comparison(e, "Found a '>=' having a ");
}

// The bounds of an n-ary arithmetic node: the first operand's pair, then
// each further operand combined in by the rule's interval arithmetic. Any
// rational operand makes the result rational.
TypePtr ExpressionTypeChecker::walk_arithmetic(Node* e, Arithmetic rule) const {
  using PIR = PossiblyInfiniteRational;
  const char* construct = nullptr;
  const char* inconsistency = nullptr;
  switch (rule) {
    case Arithmetic::kPlus:
      construct = "Found a sum having a ";
      inconsistency = "Inconsistent upper-lower bound in type-checking sum";
      break;
    case Arithmetic::kMinus:
      construct = "Found a subtraction having a ";
      inconsistency =
          "Inconsistent upper-lower bound in type-checking subtraction";
      break;
    case Arithmetic::kTimes:
      construct = "Found a multiplication having a ";
      inconsistency =
          "Inconsistent upper-lower bound in type-checking multiplication";
      break;
    case Arithmetic::kDiv:
      construct = "Found a division having a ";
      inconsistency =
          "Inconsistent upper-lower bound in type-checking division";
      break;
  }
  // These starting values are placeholders that the first operand replaces. They are an inverted
  // pair, so for a node without operands they must not be read as bounds; the arity tests further
  // down see to that.
  PIR lower = PIR::plus_infinity();
  PIR upper = PIR::minus_infinity();
  bool is_integer = true;
  for (std::size_t i = 0; i < e->arity(); ++i) {
    // Any rational operand clears `is_integer` for good, whatever its position, while a
    // non-numeric one ends the walk.
    const TypePtr& t = memoized_value(e->child(i));
    if (t->is_rational())
      is_integer = false;
    else if (!t->is_integer())
      fail(construct, "non-numeric operand: ", e);
    auto [li, ui] = bounds_of(t);
    if (i == 0) {
      // The first operand is taken as it is and not combined with the placeholders, so a node with
      // one operand keeps that operand's bounds.
      lower = li;
      upper = ui;
      continue;
    }
    switch (rule) {
      case Arithmetic::kPlus:
        // Ends are added pairwise: [1, 2] + [3, +inf) gives [4, +inf). A missing lower bound is
        // -inf and a missing upper one +inf, so neither sum meets infinities of opposite signs.
        lower = lower + li;
        upper = upper + ui;
        break;
      case Arithmetic::kMinus: {
        // The ends cross: the smallest difference takes away the largest operand, so [5, 8] - [1,
        // 3] gives [2, 7].
        PIR l = lower - ui;
        upper = upper - li;
        lower = l;
        break;
      }
      case Arithmetic::kTimes: {
        // With negative numbers any corner can be the extreme one: [-2, 3] * [4, 5] has the
        // corners -8, -10, 12 and 15 and gives [-10, 15]. All four must be computed before either
        // end is overwritten.
        PIR a = lower * li, b = lower * ui, c = upper * li, d = upper * ui;
        // An infinite corner times 0 counts as -inf, so [0, +inf) * [0, +inf) comes out with no
        // lower bound.
        PIR l = a.min(b).min(c).min(d);
        upper = a.max(b).max(c).max(d);
        lower = l;
        break;
      }
      case Arithmetic::kDiv:
        // Only a divisor of one value d keeps bounds.
        if (!li.is_infinite() && !ui.is_infinite() && li.num() == ui.num()) {
          // A negative divisor swaps the ends, which min and max put back in order: [4, 8] / -2
          // has the corners -2 and -4 and gives [-4, -2]. A divisor whose one value is 0 makes the
          // division operator throw InternalError.
          PIR a = lower / li, b = upper / li;
          lower = a.min(b);
          upper = a.max(b);
        } else {
          // A divisor that can take several values gives up both bounds, so [1, 10] / [1, 2] is
          // unbounded. Further operands do not bring the bounds back, as an infinity divided by a
          // finite number stays infinite.
          lower = PIR::minus_infinity();
          upper = PIR::plus_infinity();
        }
        break;
    }
  }
  auto& mf = *env().model_factory();
  // Sums, differences and products of integer bounds are whole, so the numerator is the value. A
  // quotient may be a fraction, and its integer division is used: a bound of 7/2 becomes 3.
  auto to_integer = [&](const rational& b) {
    return rule == Arithmetic::kDiv ? b.numerator() / b.denominator()
                                    : b.numerator();
  };
  // Turns an infinity back into a missing bound, since the factory takes finite bounds or none.
  // num() throws on an infinity, so these flags must guard each use of it below.
  const bool has_lower = e->arity() > 0 && !lower.is_infinite();
  const bool has_upper = e->arity() > 0 && !upper.is_infinite();
  if (has_lower && has_upper) {
    if (lower.num() > upper.num()) throw InternalError(inconsistency);
    if (is_integer)
      return mf.make_integer_type(to_integer(lower.num()),
                                  to_integer(upper.num()));
    return mf.make_rational_type(lower.num(), upper.num());
  }
  if (has_lower) {
    // The flag tells the factory which side the single bound is on: true for the lower one, false
    // for the upper.
    if (is_integer) return mf.make_integer_type(to_integer(lower.num()), true);
    return mf.make_rational_type(lower.num(), true);
  }
  if (has_upper) {
    if (is_integer) return mf.make_integer_type(to_integer(upper.num()), false);
    return mf.make_rational_type(upper.num(), false);
  }
  // Neither side is bounded. A node without operands also ends here, as an unbounded integer.
  return is_integer ? mf.make_integer_type() : mf.make_rational_type();
}

TypePtr ExpressionTypeChecker::walk_times(Node* e) const {
  return walk_arithmetic(e, Arithmetic::kTimes);
}

TypePtr ExpressionTypeChecker::walk_plus(Node* e) const {
  return walk_arithmetic(e, Arithmetic::kPlus);
}

TypePtr ExpressionTypeChecker::walk_div(Node* e) const {
  return walk_arithmetic(e, Arithmetic::kDiv);
}

TypePtr ExpressionTypeChecker::walk_minus(Node* e) const {
  return walk_arithmetic(e, Arithmetic::kMinus);
}

TypePtr ExpressionTypeChecker::walk_sqrt(Node* e) const {
  if (!is_numeric(memoized_value(e->child(0))))
    fail("Found a sqrt expression having ", "a non-numeric first operand: ", e);
  auto& ef = env().expression_factory();
  Node* precision = e->child(1);
  // The second operand must be a constant node, as its value is read during checking; an
  // expression of integer type is not enough. The kind test has to come before the value is
  // fetched.
  if (!ef.is_integer_constant(precision) ||
      ef.get_integer_constant(precision) < integer(0))
    fail("Found a sqrt expression having ",
         "a non-positive integer second operand: ", e);
  // The result is at least 0, whatever bounds the operand has, and has no upper bound.
  return env().model_factory()->make_rational_type(rational(0), true);
}

TypePtr ExpressionTypeChecker::walk_in(Node* e) const {
  const TypePtr& element = memoized_value(e->child(0));
  const TypePtr& set = memoized_value(e->child(1));
  // The set test must come first, since the cast to SetTypeBase relies on it.
  if (!set->is_set() ||
      !fits_element(element, static_cast<const SetTypeBase&>(*set).type()))
    fail("Found an expression having ", "non-compatible operands: ", e);
  return env().model_factory()->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_subset(Node* e) const {
  const TypePtr& a = memoized_value(e->child(0));
  const TypePtr& b = memoized_value(e->child(1));
  // compatible_operands would also accept two equal types that are not sets, so both operands are
  // tested for being sets first.
  if (!a->is_set() || !b->is_set() || !compatible_operands(a, b, false))
    fail("Found an expression having ", "non-compatible operands: ", e);
  return env().model_factory()->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_set_operation(Node* e) const {
  const TypePtr& a = memoized_value(e->child(0));
  const TypePtr& b = memoized_value(e->child(1));
  if (!a->is_set() || !b->is_set() || !compatible_operands(a, b, false))
    fail("Found an expression having ", "non-compatible operands: ", e);
  // The empty set's type gives way to the other operand's.
  return static_cast<const SetTypeBase&>(*a).type()->is_void() ? b : a;
}

TypePtr ExpressionTypeChecker::walk_union(Node* e) const {
  return walk_set_operation(e);
}

TypePtr ExpressionTypeChecker::walk_intersection(Node* e) const {
  return walk_set_operation(e);
}

TypePtr ExpressionTypeChecker::walk_difference(Node* e) const {
  return walk_set_operation(e);
}

// Child 0 is the target and child 1 the value, checked one way: a rational fluent takes an integer
// value but not the reverse, and an object of a subtype fits a fluent of its supertype. The void
// result keeps an effect from being an operand of a connective while allowing it as the body of a
// temporal expression.
TypePtr ExpressionTypeChecker::walk_effect(Node* e,
                                           const char* construct) const {
  if (!compatible_operands(memoized_value(e->child(0)),
                           memoized_value(e->child(1)), false))
    fail(construct, "non-compatible operands: ", e);
  return void_type_;
}

TypePtr ExpressionTypeChecker::walk_assign(Node* e) const {
  return walk_effect(e, "Found an assign having ");
}

TypePtr ExpressionTypeChecker::walk_increase(Node* e) const {
  return walk_effect(e, "Found an increase having ");
}

TypePtr ExpressionTypeChecker::walk_decrease(Node* e) const {
  return walk_effect(e, "Found an decrease having ");
}

TypePtr ExpressionTypeChecker::walk_in_assign(Node* e) const {
  if (!memoized_value(e->child(0))->is_rational() ||
      !memoized_value(e->child(1))->is_interval())
    fail("Found an :in assign having ", "non-compatible operands: ", e);
  return void_type_;
}

// Any number of bounds is accepted as long as each is numeric. Whether the lower one comes before
// the upper one is not examined.
TypePtr ExpressionTypeChecker::walk_interval(Node* e) const {
  for (Node* c : *e)
    if (!is_numeric(memoized_value(c)))
      fail("Found an interval having a ", "non-numeric bound: ", e);
  return interval_type_;
}

TypePtr ExpressionTypeChecker::walk_temporal_expression(Node* e) const {
  if (!memoized_value(e->child(0))->is_interval())
    fail("Found a temporal expression having ",
         "a non-interval as first operand: ", e);
  // The body's own type is passed on, so a temporal expression over a condition stays boolean and
  // one over an effect stays void.
  const TypePtr& body = memoized_value(e->child(1));
  if (!body->is_boolean() && !body->is_void())
    fail("Found a temporal expression having ",
         "a non-boolean and non-void as second operand: ", e);
  return body;
}

// Time points, durations and labels are unbounded rationals, which lets them be compared and added
// like numbers: start + 5 is again an unbounded rational.
TypePtr ExpressionTypeChecker::walk_start(Node*) const {
  return env().model_factory()->make_rational_type();
}

TypePtr ExpressionTypeChecker::walk_end(Node*) const {
  return env().model_factory()->make_rational_type();
}

TypePtr ExpressionTypeChecker::walk_duration(Node*) const {
  return env().model_factory()->make_rational_type();
}

TypePtr ExpressionTypeChecker::walk_time(Node*) const {
  return env().model_factory()->make_rational_type();
}

TypePtr ExpressionTypeChecker::walk_label_reference(Node*) const {
  return env().model_factory()->make_rational_type();
}

TypePtr ExpressionTypeChecker::walk_true(Node*) const {
  return env().model_factory()->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_false(Node*) const {
  return env().model_factory()->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_action_status_is(Node*) const {
  return env().model_factory()->make_boolean_type();
}

// A constant's range is its single value. This is what lets walk_arithmetic recognise a divisor of
// one value and keep the bounds of a quotient.
TypePtr ExpressionTypeChecker::walk_rational_constant(Node* e) const {
  const rational& v = env().expression_factory().get_rational_constant(e);
  return env().model_factory()->make_rational_type(v, v);
}

// With both ends at the value, constants fold through the bounds: 3 + 4 has the type integer in
// [7, 7].
TypePtr ExpressionTypeChecker::walk_integer_constant(Node* e) const {
  const integer& v = env().expression_factory().get_integer_constant(e);
  return env().model_factory()->make_integer_type(v, v);
}

TypePtr ExpressionTypeChecker::walk_set_constant(Node* e) const {
  // The void element type marks the empty set, which compatible_operands and fits_element accept
  // beside any other set type.
  if (e->arity() == 0) return env().model_factory()->make_set_type(void_type_);
  TypePtr first = memoized_value(e->child(0));
  for (std::size_t i = 1; i < e->arity(); ++i)
    if (!compatible_operands(first, memoized_value(e->child(i)), false))
      fail("Found an expression having ", "non-compatible operands: ", e);
  return env().model_factory()->make_set_type(first);
}

// The type is that of the second child; the first has no influence on it.
TypePtr ExpressionTypeChecker::walk_dot(Node* e) const {
  return memoized_value(e->child(1));
}

TypePtr ExpressionTypeChecker::walk_forall(Node*) const { return void_type_; }

// Both paths throw, so unresolved symbols have to be replaced before an expression is checked. The
// symbol "*" gets a message of its own.
TypePtr ExpressionTypeChecker::walk_unresolved_symbol(Node* e) const {
  if (env().expression_factory().get_name_from_unresolved_symbol(e) == "*")
    throw InternalError("Symbol '*' used in a not allowed position");
  InternalError err;
  err << "Not implemented 'unresolved_symbol': " << print_expression(e);
  throw err;
}

// Shared by fluent and constant references. Each argument is checked as if assigned to its
// parameter: for a parameter in [0, 5], the constant 7 is refused and a fluent in [3, 9] passes
// with a warning. The declared type is returned unchanged, whatever the arguments are.
TypePtr ExpressionTypeChecker::walk_reference(
    Node* e, const char* construct,
    const std::vector<std::shared_ptr<ParameterImpl>>& ps,
    TypePtr declared) const {
  // Must precede the loop, which takes one child for each parameter. It also refuses surplus
  // arguments, which the loop would not look at.
  if (e->arity() != ps.size()) {
    TypeCheckingError err;
    err << construct << "wrong number of parameters";
    throw err;
  }
  for (std::size_t i = 0; i < ps.size(); ++i) {
    TypePtr expected = ps[i]->type();
    const TypePtr& given = memoized_value(e->child(i));
    // The parameter's type goes first, as the target, so that an object of a subtype is accepted
    // and one of a supertype is not.
    if (!compatible_operands(expected, given, false)) {
      TypeCheckingError err;
      err << construct << "non-compatible children: " << print_expression(e)
          << " type of parameter " << i + 1 << " is " << given->reference_name()
          << " while it should be " << expected->reference_name();
      throw err;
    }
  }
  return declared;
}

TypePtr ExpressionTypeChecker::walk_fluent_reference(Node* e) const {
  auto f = env().expression_factory().get_fluent_from_reference(e);
  return walk_reference(e, "Found a fluent reference having ", f->parameters(),
                        f->type());
}

TypePtr ExpressionTypeChecker::walk_constant_reference(Node* e) const {
  auto c = env().expression_factory().get_constant_from_reference(e);
  return walk_reference(e, "Found a constant reference having ",
                        c->parameters(), c->type());
}

// The declared type is used with its bounds, so a bounded parameter narrows the arithmetic it
// appears in.
TypePtr ExpressionTypeChecker::walk_parameter_reference(Node* e) const {
  return env().expression_factory().get_parameter_from_reference(e)->type();
}

TypePtr ExpressionTypeChecker::walk_instance_reference(Node* e) const {
  return env().expression_factory().get_instance_from_reference(e)->type();
}

// The interval is required and the second operand is optional, so the arity is tested before child
// 1 is read. The result is itself an interval type, which walk_temporal_expression accepts as its
// first operand.
TypePtr ExpressionTypeChecker::walk_contains(Node* e) const {
  if (!memoized_value(e->child(0))->is_interval())
    fail("Found a containment expression having ",
         "a non-interval as first operand: ", e);
  if (e->arity() > 1 && !is_numeric(memoized_value(e->child(1))))
    fail("Found a containment expression having ",
         "a non-numeric as second operand: ", e);
  return interval_type_;
}

}  // namespace vesko::model
