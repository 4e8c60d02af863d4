// Expression construction and inspection through the C interface: interning,
// exact numbers, the type checker's refusals, kind predicates, structure,
// printing and the readers of referenced objects.

#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

class ApiExpressions : public ApiTest {};

// Nodes are interned per environment, so comparing repr pointers is enough to tell whether two
// requests gave the same expression.
TEST_F(ApiExpressions, EqualRequestsGiveTheSameNode) {
  vesko_expr t = vesko_expr_make_true(env), f = vesko_expr_make_false(env);
  EXPECT_EQ(vesko_expr_make_true(env).repr, t.repr);
  vesko_expr and1 = vesko_expr_make_and(env, t, f);
  EXPECT_EQ(vesko_expr_make_and(env, t, f).repr, and1.repr);
  // Operand order is part of a node's identity: (t, f) and (f, t) stay two nodes although they
  // mean the same.
  EXPECT_NE(vesko_expr_make_and(env, f, t).repr, and1.repr);
  // Fractions are reduced and the sign moves to the numerator before interning: 2/-4 and -1/2 both
  // become -1/2.
  EXPECT_EQ(vesko_expr_make_rational_constant(env, 2, -4).repr,
            vesko_expr_make_rational_constant(env, -1, 2).repr);
  // 4/2 reduces to 2/1 but remains a rational constant, so it is not the node of the integer 2.
  EXPECT_NE(vesko_expr_make_rational_constant(env, 4, 2).repr, integer(2).repr);
  EXPECT_EQ(vesko_expr_equality(and1, vesko_expr_make_and(env, t, f)), 1);
  EXPECT_EQ(vesko_expr_get_hash(and1),
            vesko_expr_get_hash(vesko_expr_make_and(env, t, f)));
  // The error handle hashes to 0 and equals itself, without a message.
  EXPECT_EQ(vesko_expr_get_hash(vesko_expr{nullptr}), 0u);
  EXPECT_EQ(vesko_expr_equality(vesko_expr{nullptr}, vesko_expr{nullptr}), 1);
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
}

// The exact value of a double, by GMP, as "n/d" in lowest terms.
std::string gmp_exact(double x) {
  // mpq_set_d converts without rounding, which makes GMP an independent reference for the
  // fractions the interface reports.
  mpq_t q;
  mpq_init(q);
  mpq_set_d(q, x);
  char* text = mpq_get_str(nullptr, 10, q);
  std::string s = text;
  // Given a null buffer, mpq_get_str allocates with GMP's current allocator. The text must go back
  // through the matching release function, which also wants the block size: the length plus one
  // for the terminator.
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(text, std::strlen(text) + 1);
  mpq_clear(q);
  // GMP leaves out a denominator of 1, so 3.0 prints as "3". Adding "/1" makes it match the n/d
  // text built in the test.
  return s.find('/') == std::string::npos ? s + "/1" : s;
}

TEST_F(ApiExpressions, NumbersAreExact) {
  const long kMin = std::numeric_limits<long>::min();
  const long kMax = std::numeric_limits<long>::max();
  // Each row holds the input fraction and the reading expected. In -6/-9 the signs cancel and 3
  // divides out, giving 2/3. kMin/-1 would be one more than kMax, so the reading saturates at
  // kMax/1. Zero with any sign below it becomes 0/1.
  const struct {
    long n, d;
    long out_n, out_d;
  } fractions[] = {
      {4, 2, 2, 1},        {2, -4, -1, 2}, {-6, -9, 2, 3},
      {kMin, -1, kMax, 1}, {0, -5, 0, 1},
  };
  for (const auto& c : fractions) {
    vesko_expr e = vesko_expr_make_rational_constant(env, c.n, c.d);
    long n = 0, d = 0;
    ASSERT_EQ(vesko_expr_get_rational_constant(env, e, &n, &d), 0) << c.n;
    EXPECT_EQ(n, c.out_n) << c.n << "/" << c.d;
    EXPECT_EQ(d, c.out_d) << c.n << "/" << c.d;
    // Whole values such as 4/2 still answer as rational and not as integer: the kind follows the
    // maker used, not the value.
    EXPECT_EQ(vesko_expr_is_rational_constant(env, e), 1);
    EXPECT_EQ(vesko_expr_is_integer_constant(env, e), 0);
  }
  // The values cover a non-terminating binary fraction, a negative, a whole number, a tiny one and
  // negative zero, which reads back as 0/1. For 1e-300 only the success of the reading is checked.
  for (double x : {0.1, -2.5, 3.0, 1e-300, 123456.789, -0.0}) {
    vesko_expr e = vesko_expr_make_rational_constant_from_float(env, x);
    long n = 0, d = 0;
    ASSERT_EQ(vesko_expr_get_rational_constant(env, e, &n, &d), 0) << x;
    if (std::fabs(x) > 1e-10) {  // 1e-300 saturates the denominator
      EXPECT_EQ(std::to_string(n) + "/" + std::to_string(d), gmp_exact(x)) << x;
    }
  }
  long n = 0, d = 0;
  vesko_expr tenth = vesko_expr_make_rational_constant_from_float(env, 0.1);
  vesko_expr_get_rational_constant(env, tenth, &n, &d);
  // The double nearest to 0.1 is 3602879701896397 / 2^55, and 2^55 is 36028797018963968. A result
  // of 1/10 would mean that the value had been rounded.
  EXPECT_EQ(n, 3602879701896397);
  EXPECT_EQ(d, 36028797018963968);
  long v = 0;
  EXPECT_EQ(vesko_expr_get_integer_constant(env, integer(kMin), &v), 0);
  EXPECT_EQ(v, kMin);
}

TEST_F(ApiExpressions, FailuresStoreTheirTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  vesko_expr t = vesko_expr_make_true(env);
  // A recognisable value, so that the check after the loop can tell whether the failed integer
  // reading wrote to it.
  long out = 99;
  const struct {
    const char* what;
    std::function<bool()> failed;  // the call returned its error value
    std::string error;
  } cases[] = {
      {"zero denominator",
       [&] {
         return vesko_expr_is_error(
             vesko_expr_make_rational_constant(env, 1, 0));
       },
       "Divide by zero."},
      {"zero denominator before a null environment",
       [&] {
         // The denominator is looked at before the environment handle, so the division text wins
         // over kDeref.
         return vesko_expr_is_error(
             vesko_expr_make_rational_constant(vesko_env{nullptr}, 1, 0));
       },
       "Divide by zero."},
      {"infinity",
       [&] {
         return vesko_expr_is_error(
             vesko_expr_make_rational_constant_from_float(env, inf));
       },
       "Cannot convert a non-finite number to an integer."},
      {"not a number",
       [&] {
         return vesko_expr_is_error(
             vesko_expr_make_rational_constant_from_float(env, NAN));
       },
       "Cannot convert a non-finite number to an integer."},
      {"infinity with a null environment",
       [&] {
         // Here the order is the other way round: the null environment is noticed before the
         // infinite value, so kDeref is expected.
         return vesko_expr_is_error(
             vesko_expr_make_rational_constant_from_float(vesko_env{nullptr},
                                                          inf));
       },
       kDeref},
      {"null operand",
       [&] { return vesko_expr_is_error(vesko_expr_make_not(env, {nullptr})); },
       kDeref},
      {"null label",
       [&] {
         // The expected text is the one libstdc++ throws when a std::string is built from null, so
         // this case depends on that standard library.
         return vesko_expr_is_error(vesko_expr_make_contains_with_label(
             env, vesko_expr_make_closed_interval(env, integer(0), integer(1)),
             nullptr));
       },
       "basic_string::_M_construct null not valid"},
      {"boolean of an integer",
       [&] { return vesko_expr_get_boolean_constant(env, integer(1)) == -1; },
       "InvalidParameterError: A boolean constant was expected"},
      {"integer of a rational",
       [&] {
         // 4/2 equals 2, but a rational constant is not accepted where an integer constant is
         // asked for.
         return vesko_expr_get_integer_constant(
                    env, vesko_expr_make_rational_constant(env, 4, 2), &out) ==
                -1;
       },
       "InvalidParameterError: An integer constant was expected"},
      {"fluent of a constant",
       [&] { return vesko_fluent_is_error(vesko_expr_get_fluent(env, t)); },
       "InvalidParameterError: A fluent reference was expected"},
      {"predicate of a null expression",
       [&] { return vesko_expr_is_and(env, vesko_expr{nullptr}) == -1; },
       kDeref},
      {"predicate with a null environment",
       [&] { return vesko_expr_is_and(vesko_env{nullptr}, t) == -1; }, kDeref},
      {"anml of a null expression",
       [&] { return vesko_expr_get_anml(vesko_expr{nullptr}) == nullptr; },
       kDeref},
  };
  for (const auto& c : cases) {
    // Resetting before each case proves that the text compared below was stored by this call and
    // not by the one before.
    vesko_reset_error_message();
    EXPECT_TRUE(c.failed()) << c.what;
    EXPECT_EQ(last_error(), c.error) << c.what;
  }
  EXPECT_EQ(out, 99);  // nothing stored on failure
  // The type checker's refusals: only the class name is pinned here.
  const struct {
    const char* what;
    std::function<vesko_expr()> make;
  } ill_typed[] = {
      {"and over an integer",
       [&] { return vesko_expr_make_and(env, integer(1), t); }},
      {"contains over a boolean",
       [&] { return vesko_expr_make_contains(env, t); }},
      {"boolean duration",
       [&] {
         return vesko_expr_make_contains_with_duration(
             env, vesko_expr_make_closed_interval(env, integer(0), integer(1)),
             t);
       }},
      {"lt over booleans", [&] { return vesko_expr_make_lt(env, t, t); }},
  };
  for (const auto& c : ill_typed) {
    vesko_reset_error_message();
    EXPECT_TRUE(vesko_expr_is_error(c.make())) << c.what;
    // rfind with position 0 can match only at the very start, so this is a prefix test and the
    // rest of the message may change freely.
    EXPECT_EQ(last_error().rfind("TypeCheckingError: ", 0), 0u)
        << c.what << ": " << last_error();
  }
}

TEST_F(ApiExpressions, IntervalFlavoursAndStructure) {
  vesko_expr a = integer(1), b = integer(2);
  using Maker = vesko_expr (*)(vesko_env, vesko_expr, vesko_expr);
  using Ask = int (*)(vesko_env, vesko_expr);
  // The order of this list fixes the columns of the answers arrays: open, closed, left open, right
  // open, point. Keep them in step when adding a predicate.
  const Ask asks[] = {
      vesko_expr_is_open_interval, vesko_expr_is_closed_interval,
      vesko_expr_is_left_open_interval, vesko_expr_is_right_open_interval,
      vesko_expr_is_point_interval};
  const struct {
    Maker make;
    int answers[5];
  } cases[] = {
      {vesko_expr_make_open_interval, {1, 0, 0, 0, 0}},
      {vesko_expr_make_closed_interval, {0, 1, 0, 0, 0}},
      {vesko_expr_make_left_open_interval, {0, 0, 1, 0, 0}},
      {vesko_expr_make_right_open_interval, {0, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    vesko_expr i = c.make(env, a, b);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(asks[k](env, i), c.answers[k]) << k;
    EXPECT_EQ(vesko_expr_get_arity(i), 2);
    // The bounds come back as the very nodes passed in, lower bound first.
    EXPECT_EQ(vesko_expr_get_child(i, 0).repr, a.repr);
    EXPECT_EQ(vesko_expr_get_child(i, 1).repr, b.repr);
  }
  // A point interval answers yes to both the closed and the point predicate, so those two do not
  // exclude each other. It stores its one bound once, which gives it arity 1 and makes child 1 out
  // of range below.
  vesko_expr point = vesko_expr_make_point_interval(env, a);
  const int point_answers[5] = {0, 1, 0, 0, 1};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(asks[k](env, point), point_answers[k]);
  EXPECT_EQ(vesko_expr_get_arity(point), 1);
  EXPECT_EQ(vesko_expr_get_arity(vesko_expr_make_start_anchor(env)), 0);
  EXPECT_EQ(vesko_expr_get_arity(vesko_expr_make_contains(env, point)), 1);
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_expr_is_error(vesko_expr_get_child(point, 1)));
  // Only the presence of a message is required here; its wording is left open.
  EXPECT_NE(vesko_get_last_error_message(), nullptr);
  // A labelled containment with the empty label is the plain one.
  EXPECT_EQ(vesko_expr_make_contains_with_label(env, point, "").repr,
            vesko_expr_make_contains(env, point).repr);
  EXPECT_EQ(vesko_expr_is_contains(
                env, vesko_expr_make_contains_with_label(env, point, "l")),
            1);
}

TEST_F(ApiExpressions, ReferencesReadBackTheirObjects) {
  vesko_type robot = user_type("robot");
  vesko_fluent f0 = fluent("ready", boolean());
  vesko_param p = param("r", robot);
  vesko_fluent f1 = fluent("at", boolean(), {p});
  vesko_instance r1 = instance("r1", robot);

  // A null argument array is accepted when the count is 0.
  vesko_expr plain = vesko_expr_make_fluent_reference(env, f0, nullptr, 0);
  ASSERT_FALSE(vesko_expr_is_error(plain));
  vesko_expr arg = vesko_expr_make_instance_reference(env, r1);
  vesko_expr applied = ref(f1, {arg});
  EXPECT_EQ(vesko_expr_is_fluent_reference(env, applied), 1);
  EXPECT_EQ(vesko_expr_get_arity(applied), 1);
  EXPECT_EQ(take(vesko_expr_get_anml(applied)), "at(r1)");

  // Each call makes a new handle that the caller must destroy. The two differ in repr yet both
  // refer to the fluent behind f1, so they have to be compared with vesko_fluent_equality.
  vesko_fluent back1 = vesko_expr_get_fluent(env, applied);
  vesko_fluent back2 = vesko_expr_get_fluent(env, applied);
  EXPECT_NE(back1.repr, back2.repr);
  EXPECT_EQ(vesko_fluent_equality(back1, f1), 1);
  vesko_fluent_destroy(back1);
  // back2 still works after back1 is destroyed, because releasing one handle leaves the others
  // intact.
  EXPECT_STREQ(vesko_fluent_get_name(back2), "at");
  vesko_fluent_destroy(back2);
  vesko_instance i = vesko_expr_get_instance(env, arg);
  EXPECT_EQ(vesko_instance_equality(i, r1), 1);
  vesko_instance_destroy(i);

  // Wrong argument count or a null argument.
  vesko_reset_error_message();
  // f1 takes one parameter and gets no argument, which the type checker refuses.
  EXPECT_TRUE(vesko_expr_is_error(ref(f1)));
  EXPECT_EQ(last_error().rfind("TypeCheckingError: ", 0), 0u) << last_error();
  vesko_expr null_arg{nullptr};
  vesko_reset_error_message();
  // The count is right this time, so the failure comes from converting the null argument handle,
  // not from the type checker.
  EXPECT_TRUE(vesko_expr_is_error(ref(f1, {null_arg})));
  EXPECT_EQ(last_error(), kDeref);

  // A reference does not keep its fluent alive.
  vesko_type b = boolean();
  // Made directly and not through fluent(), since it is destroyed by hand below and keep() would
  // destroy it a second time.
  vesko_fluent gone = vesko_fluent_new(env, "gone", b, nullptr, 0, nullptr, 0);
  vesko_expr dangling = ref(gone);
  vesko_fluent_destroy(gone);
  vesko_reset_error_message();
  // The expression holds only a weak reference to its fluent. Once the last owner is gone, locking
  // that reference fails, so a fluent must be kept for as long as its references are read.
  EXPECT_TRUE(vesko_fluent_is_error(vesko_expr_get_fluent(env, dangling)));
  EXPECT_EQ(last_error(), "InternalError: Trying to lock an expired weak_ptr!");
  // Printing needs the fluent as well, so it fails with a null text instead of giving a partial
  // one.
  EXPECT_EQ(vesko_expr_get_anml(dangling), nullptr);
}

}  // namespace
}  // namespace vesko::api::testing
