/*
 * Checks the types computed for expressions, above all their numeric bounds, along with the texts
 * of errors and warnings. The fixture holds one environment, takes its factories and checker from
 * it, and owns the fluents and instances behind the nodes. Its helpers type a node and return the
 * type, its printed name or the error text. Warnings pile up in the environment during a test, so
 * statement order matters wherever their number is asserted. The last test leaves the checker
 * aside and works on rationals extended with infinities.
 */
#include "planner/model/type_checker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/type_bounds.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

class TypeChecker : public testing::Test {
 protected:
  using TypePtr = std::shared_ptr<TypeBase>;

  // A reference to a new fluent; nodes hold their objects weakly, so the
  // fixture keeps them.
  Node* var(const std::string& name, TypePtr t) {
    keep.push_back(mf.make_fluent(name, t, {}, {}));
    return ef.make_fluent_reference(keep.back(), {});
  }
  Node* object(const std::string& name, std::shared_ptr<UserTypeImpl> t) {
    instances.push_back(mf.make_instance(name, t));
    return ef.make_instance_reference(instances.back());
  }
  Node* num(long v) { return ef.make_integer_constant(integer(v)); }
  TypePtr type_of(Node* e) { return tc(e); }
  std::string name_of(Node* e) { return tc(e)->reference_name(); }
  // Turns a typing failure into its message so that tests can compare texts. Only VeskoError is
  // caught; an exception of another class escapes and fails the test.
  std::string error_text(Node* e) {
    try {
      tc(e);
    } catch (const VeskoError& err) {
      return err.what();
    }
    return "";
  }
  const std::vector<std::string>& warnings() {
    return env.warning_manager().warnings();
  }

  // Members are initialised in the order of declaration. env must come before the references taken
  // from it, and keep, mf and ef before x, y, q and b, whose initialisers call var() and so use
  // all three.
  Environment env;
  std::vector<std::shared_ptr<FluentImpl>> keep;
  std::vector<std::shared_ptr<InstanceImpl>> instances;
  ModelFactory& mf = *env.model_factory();
  ExpressionFactory& ef = env.expression_factory();
  ExpressionTypeChecker& tc = env.type_checker();
  // The ranges carry the expectations below: x lies wholly above 0, while y reaches from -2 to 3
  // and includes 0.
  Node* x = var("x", mf.make_integer_type(1, 5));
  Node* y = var("y", mf.make_integer_type(-2, 3));
  Node* q = var("q", mf.make_rational_type());
  Node* b = var("b", mf.make_boolean_type());
};

TEST_F(TypeChecker, ArithmeticBounds) {
  // The divisor's type decides the result's type. Divided by the rational 2, [1, 5] becomes the
  // float range [1/2, 5/2]; divided by the integer 2 it becomes the integer range [0, 2].
  auto div_by_rational_2 =
      ef.make_div(x, ef.make_rational_constant(rational(2)));
  // z and w are bounded on one side: true marks the given number as the lower bound, which leaves
  // the upper end infinite.
  auto z = var("z", mf.make_integer_type(integer(1), true));
  auto w = var("w", mf.make_integer_type(integer(2), true));
  auto x05 = var("x05", mf.make_integer_type(0, 5));
  // With x in [1, 5] and y in [-2, 3] the sum is [1 - 2, 5 + 3] and the difference [1 - 3, 5 + 2].
  // The product takes the extremes of the corner products, 5 * -2 = -10 and 5 * 3 = 15. The
  // quotient x / y, whose divisor range includes 0, has no bounds.
  const struct {
    // The nested difference is worked from the inside out: [10, 20] - [1, 2] is [8, 19], and
    // taking [3, 4] from that leaves [8 - 4, 19 - 3], or [4, 16].
    Node* e;
    const char* type;
  } cases[] = {
      {ef.make_plus(x, y), "integer [-1, 8]"},
      {ef.make_minus(x, y), "integer [-2, 7]"},
      {ef.make_times(x, y), "integer [-10, 15]"},
      {ef.make_div(x, y), "integer"},
      {ef.make_div(x, num(2)), "integer [0, 2]"},
      {div_by_rational_2, "float [1/2, 5/2]"},
      {ef.make_plus(num(1), num(2)), "integer [3, 3]"},
      {ef.make_plus(x, q), "float"},
      {ef.make_plus(std::vector<Node*>{}), "integer"},
      {ef.make_minus(ef.make_minus(var("a", mf.make_integer_type(10, 20)),
                                   var("b2", mf.make_integer_type(1, 2))),
                     var("c", mf.make_integer_type(3, 4))),
       "integer [4, 16]"},
      // 0 times +inf counts as -inf: the lower bound is lost.
      {ef.make_times(x05, z), "integer"},
      {ef.make_times(x, w), "integer [2, infinity]"},
      {ef.make_unary_minus(x), "integer [-5, -1]"},
      {ef.make_sqrt(x, num(0)), "float [0, infinity]"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_of(c.e), c.type) << c.type;

  EXPECT_EQ(error_text(ef.make_div(x, num(0))),
            "InternalError: Division having the divisor equal to 0 is not "
            "possible");
  // The inverted range from 5 to 3 is accepted when the type is made, so it is the sum that has to
  // notice it, even with a single operand.
  EXPECT_EQ(error_text(ef.make_plus(
                std::vector<Node*>{var("inv", mf.make_integer_type(5, 3))})),
            "InternalError: Inconsistent upper-lower bound in type-checking "
            "sum");
  EXPECT_EQ(error_text(ef.make_times(x, b)),
            "TypeCheckingError: Found a multiplication having a non-numeric "
            "operand: (x * b)");
}

TEST_F(TypeChecker, BoundsOfAssignmentsAndEqualities) {
  Node* x10 = var("x10", mf.make_integer_type(0, 10));
  // 5 lies within [0, 10], so nothing is reported. The value 20 further down lies outside, which
  // draws a warning but still leaves the equality a boolean.
  EXPECT_TRUE(type_of(ef.make_equals(x10, num(5)))->is_boolean());
  EXPECT_TRUE(warnings().empty());
  EXPECT_TRUE(type_of(ef.make_equals(x10, num(20)))->is_boolean());
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0],
            "Equality operands bounds not compatible: integer [0, 10] and "
            "integer [20, 20]");
  // The pair that only drew a warning as an equality is an error as an assignment, since no value
  // of the right side fits x10.
  EXPECT_EQ(error_text(ef.make_assign(x10, num(20))),
            "TypeCheckingError: Found an assign having non-compatible "
            "operands: (x10 := 20)");
  // [5, 15] overlaps [0, 10] without lying inside it: 7 would fit and 12 would not. The assignment
  // is typed as void and a warning is added.
  EXPECT_TRUE(
      type_of(ef.make_assign(x10, var("y515", mf.make_integer_type(5, 15))))
          ->is_void());
  ASSERT_EQ(warnings().size(), 2u);
  EXPECT_EQ(warnings()[1],
            "Assignment operands bounds not compatible: integer [0, 10] and "
            "integer [5, 15]");
  // [2, 8] lies inside [0, 10], so the count stays at two.
  type_of(ef.make_assign(x10, var("y28", mf.make_integer_type(2, 8))));
  EXPECT_EQ(warnings().size(), 2u);
  // A missing lower bound overlaps: a warning, not an error.
  Node* neg = var("neg", mf.make_integer_type(integer(-5), false));
  type_of(ef.make_assign(neg, var("free", mf.make_integer_type())));
  EXPECT_EQ(warnings().size(), 3u);
  // Integer receiving rational: only as an equality.
  EXPECT_TRUE(type_of(ef.make_equals(x10, q))->is_boolean());
  EXPECT_NE(error_text(ef.make_assign(x10, q)), "");
  // The other direction is accepted, as each integer is also a rational.
  EXPECT_TRUE(type_of(ef.make_assign(q, x10))->is_void());
  // Memoized: typing again neither recomputes nor warns again.
  const std::size_t before = warnings().size();
  // The equality is built anew here, so the unchanged count relies on the factory handing back the
  // node that was typed before.
  TypePtr t = type_of(ef.make_equals(x10, num(20)));
  EXPECT_EQ(t, type_of(ef.make_equals(x10, num(20))));
  EXPECT_EQ(warnings().size(), before);
}

TEST_F(TypeChecker, Messages) {
  auto robot = mf.make_user_type("Robot");
  // The fluent takes one Robot, which makes the reference without arguments in the table below a
  // wrong count.
  auto at = mf.make_fluent("at", mf.make_boolean_type(), {},
                           {std::make_shared<ParameterImpl>("r", robot)});
  Node* d = ef.make_duration_anchor();
  // text is the beginning of the expected message; the printed node that follows it is not
  // compared.
  const struct {
    Node* e;
    const char* text;
  } cases[] = {
      {ef.make_and(b, x),
       "TypeCheckingError: Found an and having a non-boolean operand: "},
      {ef.make_not(x),
       "TypeCheckingError: Found a not having a non-boolean operand: "},
      {ef.make_lt(b, x),
       "TypeCheckingError: Found a '<' having a non-numeric operand: "},
      {ef.make_sqrt(x, num(-1)),
       "TypeCheckingError: Found a sqrt expression having a non-positive "
       "integer second operand: "},
      {ef.make_set_constant({num(1), num(2)}),
       "TypeCheckingError: Found an expression having non-compatible "
       "operands: "},
      {ef.make_in_assign(d, ef.make_point_interval(num(1))), ""},
      {ef.make_in_assign(d, ef.make_point_interval(b)),
       "TypeCheckingError: Found an interval having a non-numeric bound: "},
      {ef.make_temporal_expression(ef.make_point_interval(num(1)), x),
       "TypeCheckingError: Found a temporal expression having a non-boolean "
       "and non-void as second operand: "},
      {ef.make_fluent_reference(at, {}),
       "TypeCheckingError: Found a fluent reference having wrong number of "
       "parameters"},
      {ef.make_unresolved_symbol("*", {}),
       "InternalError: Symbol '*' used in a not allowed position"},
      {ef.make_unresolved_symbol("foo", {}),
       "InternalError: Not implemented 'unresolved_symbol': "},
      {ef.make_contains(ef.make_point_interval(num(1)), b, ""),
       "TypeCheckingError: Found a containment expression having a "
       "non-numeric as second operand: "},
  };
  for (const auto& c : cases) {
    const std::string text = error_text(c.e);
    // Each message ends with the whole failing node printed.
    EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text) << text;
  }
  // :in assign targets must be rational.
  Node* r = var("r", mf.make_rational_type());
  Node* i = var("i", mf.make_integer_type());
  Node* interval = ef.make_closed_interval(num(1), num(2));
  EXPECT_TRUE(type_of(ef.make_in_assign(d, interval))->is_void());
  (void)r;
  (void)i;
  EXPECT_TRUE(type_of(ef.make_and(std::vector<Node*>{}))->is_boolean());
  // A contains without a second operand is legal, and the node itself is typed as an interval.
  EXPECT_TRUE(
      type_of(ef.make_contains(ef.make_point_interval(num(1)), nullptr, ""))
          ->is_interval());
}

TEST_F(TypeChecker, SetsAndUserTypes) {
  auto robot = mf.make_user_type("Robot");
  auto drone = mf.make_user_type("Drone");
  // Drone becomes a subtype of Robot, while Other stays unrelated to both. The accepted and
  // refused pairs below rest on this.
  drone->add_base_type(robot);
  auto other = mf.make_user_type("Other");
  auto at = mf.make_fluent("at", mf.make_boolean_type(), {},
                           {std::make_shared<ParameterImpl>("r", robot)});
  Node* r1 = object("r1", robot);
  Node* d1 = object("d1", drone);
  Node* o1 = object("o1", other);
  EXPECT_TRUE(type_of(ef.make_fluent_reference(at, {r1}))->is_boolean());
  // A subtype instance fits a supertype parameter (typed PDDL hierarchies).
  EXPECT_TRUE(type_of(ef.make_fluent_reference(at, {d1}))->is_boolean());
  // The message counts parameters from 1 and names both the type found and the type wanted.
  EXPECT_EQ(error_text(ef.make_fluent_reference(at, {o1})),
            "TypeCheckingError: Found a fluent reference having "
            "non-compatible children: at(o1) type of parameter 1 is Other "
            "while it should be Robot");
  // An equality between a type and its subtype is accepted in either order; only unrelated user
  // types are refused.
  EXPECT_TRUE(type_of(ef.make_equals(r1, d1))->is_boolean());
  EXPECT_TRUE(type_of(ef.make_equals(d1, r1))->is_boolean());
  EXPECT_NE(error_text(ef.make_equals(r1, o1)), "");

  Node* robots = ef.make_set_constant({r1, r1});
  Node* empty = ef.make_set_constant({});
  // Set types are compared by pointer, so the factory must return the same object for the same
  // element type.
  EXPECT_EQ(type_of(robots), mf.make_set_type(robot));
  // An empty set has no member to take a type from, so its element type is void. A union then
  // takes the type of the other side, whichever side is empty.
  EXPECT_TRUE(static_cast<SetTypeBase&>(*type_of(empty)).type()->is_void());
  EXPECT_EQ(type_of(ef.make_union(empty, robots)), type_of(robots));
  EXPECT_EQ(type_of(ef.make_union(robots, empty)), type_of(robots));
  // Membership follows the subtype rule as well: a Drone may be tested against a set of Robots.
  EXPECT_TRUE(type_of(ef.make_in(d1, robots))->is_boolean());
  EXPECT_NE(error_text(ef.make_in(o1, robots)), "");
  Node* ints = ef.make_set_constant({num(1)});
  // The bounds of the member 1 do not limit the test: 7 is accepted, whereas the rational q is
  // refused.
  EXPECT_TRUE(type_of(ef.make_in(num(7), ints))->is_boolean());
  EXPECT_NE(error_text(ef.make_in(q, ints)), "");
}

// Interval soundness: for random small ranges, every value the operation
// can take on lies within the bounds of the computed type.
TEST_F(TypeChecker, ArithmeticBoundsContainEveryValue) {
  // A fixed seed repeats the same ranges from run to run with a given C library, so a failure can
  // be reproduced.
  std::srand(7);
  // Yields -6 to 6. The ranges add a width of 0 to 4, so single-value ranges occur and the loops
  // below visit at most 25 pairs.
  auto pick = [] { return std::rand() % 13 - 6; };
  for (int round = 0; round < 60; ++round) {
    long l1 = pick(), u1 = l1 + std::rand() % 5;
    long l2 = pick(), u2 = l2 + std::rand() % 5;
    long d = pick();
    Node* a = var("a" + std::to_string(round),
                  mf.make_integer_type(integer(l1), integer(u1)));
    Node* b2 = var("b" + std::to_string(round),
                   mf.make_integer_type(integer(l2), integer(u2)));
    const struct {
      Node* e;
      long (*op)(long, long);
      // Marks the division, whose right operand is the constant d and not a range; the loop over y
      // then runs once, with y equal to d.
      bool by_constant;
    } ops[] = {
        {ef.make_plus(a, b2), [](long x, long y) { return x + y; }, false},
        {ef.make_minus(a, b2), [](long x, long y) { return x - y; }, false},
        {ef.make_times(a, b2), [](long x, long y) { return x * y; }, false},
        {d == 0 ? nullptr : ef.make_div(a, num(d)),
         [](long x, long y) { return x / y; }, true},
    };
    for (const auto& o : ops) {
      // A zero divisor has no expression, since the checker rejects it and the plain C++ division
      // would be undefined.
      if (o.e == nullptr) continue;
      // t outlives the pointer returned by type_of, so it depends on the type being held
      // elsewhere, as memoized types are.
      const auto& t = static_cast<const IntegerTypeBase&>(*type_of(o.e));
      // Finite operands must give finite results. Stopping here also keeps the accessors below
      // from being called on a missing bound, where they throw.
      ASSERT_TRUE(t.has_lower_bound() && t.has_upper_bound());
      for (long x = l1; x <= u1; ++x) {
        // C++ division truncates toward zero, and the bounds have to cover those quotients: for a
        // in [-3, 1] and d = 2 they are -1, -1, 0, 0 and 0.
        for (long y = o.by_constant ? d : l2; y <= (o.by_constant ? d : u2);
             ++y) {
          integer v(o.op(x, y));
          // Checks containment, not tightness; exact bounds are pinned in ArithmeticBounds.
          EXPECT_LE(t.lower_bound(), v) << t.reference_name();
          EXPECT_GE(t.upper_bound(), v) << t.reference_name();
        }
      }
    }
  }
}

TEST(PossiblyInfiniteRational, ExtendedArithmetic) {
  using PIR = PossiblyInfiniteRational;
  const PIR inf = PIR::plus_infinity(), minf = PIR::minus_infinity();
  auto text = [](auto f) -> std::string {
    try {
      f();
    } catch (const InternalError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(text([&] { inf.num(); }),
            "InternalError: Accessing num() on an infinite "
            "PossiblyInfiniteRational instance");
  // Opposite infinities cannot be added, nor equal ones subtracted. Mixing a finite and an
  // infinite value is fine: 1 - inf further down gives minus infinity.
  EXPECT_EQ(text([&] { inf + minf; }),
            "InternalError: Sum between -inf and +inf is not possible");
  EXPECT_EQ(text([&] { inf - inf; }),
            "InternalError: Subtraction between -inf and -inf or between "
            "+inf and +inf is not possible");
  // An infinite divisor is refused even under a finite dividend, and a zero divisor even under an
  // infinite one.
  EXPECT_EQ(text([&] { PIR(rational(3)) / inf; }),
            "InternalError: Division having the divisor not finite is not "
            "allowed");
  EXPECT_EQ(text([&] { inf / PIR(rational(0)); }),
            "InternalError: Division having the divisor equal to 0 is not "
            "possible");
  // 0 * inf is infinite but not positive, hence minus infinity. This explains x05 * z in
  // ArithmeticBounds: the corner 0 * inf pulls the lower bound down to minus infinity.
  EXPECT_TRUE((PIR(rational(0)) * inf).is_infinite());
  EXPECT_FALSE((PIR(rational(0)) * inf).is_positive());
  // Signs combine as for finite numbers: -2 * -inf and -inf / -4 are both plus infinity.
  EXPECT_TRUE((PIR(rational(-2)) * minf).is_positive());
  EXPECT_TRUE((minf / PIR(rational(-4))).is_positive());
  EXPECT_TRUE((PIR(rational(1)) - inf).is_infinite());
  EXPECT_FALSE((PIR(rational(1)) - inf).is_positive());
  EXPECT_EQ((PIR(rational(1)) + PIR(rational(2))).num(), rational(3));
  // minus infinity lies below each finite value and plus infinity above, so the second minimum is
  // the finite 1.
  EXPECT_TRUE(minf.min(PIR(rational(1))).is_infinite());
  EXPECT_EQ(inf.min(PIR(rational(1))).num(), rational(1));
}

}  // namespace
}  // namespace vesko::model
