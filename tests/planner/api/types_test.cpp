// Types through the C interface: names, kinds, bounds, interning, user types
// with their scopes, and the refusal of other kinds where a user type is
// needed.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

class ApiTypes : public ApiTest {
 protected:
  vesko_type own(vesko_type t) { return keep(t, vesko_type_destroy); }
};

TEST_F(ApiTypes, NamesKindsAndFiniteDomains) {
  const struct {
    vesko_type type;
    const char* name;
    int finite, is_bool, is_int, is_rat, is_user, has_lb, has_ub;
  } cases[] = {
      {own(vesko_boolean_type(env)), "boolean", 1, 1, 0, 0, 0, 0, 0},
      {own(vesko_integer_type(env)), "integer", 0, 0, 1, 0, 0, 0, 0},
      {own(vesko_integer_type_ub(env, 7)), "integer [-infinity, 7]", 0, 0, 1, 0,
       0, 0, 1},
      {own(vesko_integer_type_lb(env, -3)), "integer [-3, infinity]", 0, 0, 1,
       0, 0, 1, 0},
      {own(vesko_integer_type_lub(env, 1, 3)), "integer [1, 3]", 1, 0, 1, 0, 0,
       1, 1},
      {own(vesko_integer_type_lub(env, 5, 1)), "integer [5, 1]", 1, 0, 1, 0, 0,
       1, 1},
      {own(vesko_rational_type(env)), "float", 0, 0, 0, 1, 0, 0, 0},
      {own(vesko_rational_type_lb(env, 0.5f)), "float [1/2, infinity]", 0, 0, 0,
       1, 0, 1, 0},
      {own(vesko_rational_type_lub(env, 1.0f, 2.0f)), "float [1, 2]", 0, 0, 0,
       1, 0, 1, 1},
      {own(vesko_rational_type_lub(env, 2.0f, 2.0f)), "float [2, 2]", 1, 0, 0,
       1, 0, 1, 1},
      {own(vesko_user_type_new(env, "robot")), "robot", 1, 0, 0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(vesko_type_is_error(c.type)) << c.name << ": " << last_error();
    EXPECT_STREQ(vesko_type_get_name(c.type), c.name);
    EXPECT_EQ(vesko_type_is_finite_domain(c.type), c.finite) << c.name;
    EXPECT_EQ(vesko_type_is_boolean(c.type), c.is_bool) << c.name;
    EXPECT_EQ(vesko_type_is_integer(c.type), c.is_int) << c.name;
    EXPECT_EQ(vesko_type_is_rational(c.type), c.is_rat) << c.name;
    EXPECT_EQ(vesko_type_is_user(c.type), c.is_user) << c.name;
    EXPECT_EQ(vesko_type_has_lower_bound(c.type), c.has_lb) << c.name;
    EXPECT_EQ(vesko_type_has_upper_bound(c.type), c.has_ub) << c.name;
  }
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
}

TEST_F(ApiTypes, EqualRequestsShareOneType) {
  vesko_type a = own(vesko_integer_type_lub(env, 0, 10));
  vesko_type b = own(vesko_integer_type_lub(env, 0, 10));
  vesko_type lower_only = own(vesko_integer_type_lb(env, 0));
  EXPECT_NE(a.repr, b.repr);
  EXPECT_EQ(vesko_type_equality(a, b), 1);
  EXPECT_EQ(vesko_type_get_hash(a), vesko_type_get_hash(b));
  EXPECT_EQ(vesko_type_equality(a, lower_only), 0);
  vesko_type u1 = user_type("robot"), u2 = user_type("robot");
  EXPECT_EQ(vesko_type_equality(u1, u2), 1);
  EXPECT_EQ(vesko_type_equality(vesko_type{nullptr}, vesko_type{nullptr}), 1);
}

TEST_F(ApiTypes, BoundsAreExactAndChecked) {
  long n = 0, d = 0, v = 42;
  vesko_type tenth = own(vesko_rational_type_lb(env, 0.1f));
  ASSERT_EQ(vesko_type_get_rational_lower_bound(tenth, &n, &d), 0);
  EXPECT_EQ(n, 13421773);  // the float nearest to 0.1 is 13421773 / 2^27
  EXPECT_EQ(d, 134217728);
  vesko_type neg = own(vesko_rational_type_ub(env, -0.75f));
  ASSERT_EQ(vesko_type_get_rational_upper_bound(neg, &n, &d), 0);
  EXPECT_EQ(n, -3);
  EXPECT_EQ(d, 4);
  vesko_type i = own(vesko_integer_type_lub(env, -5, 9));
  ASSERT_EQ(vesko_type_get_integer_lower_bound(i, &v), 0);
  EXPECT_EQ(v, -5);
  ASSERT_EQ(vesko_type_get_integer_upper_bound(i, &v), 0);
  EXPECT_EQ(v, 9);

  vesko_type ub = own(vesko_integer_type_ub(env, 7));
  v = 42;
  const struct {
    const char* what;
    std::function<int()> call;
    std::string error;
  } failures[] = {
      {"absent lower bound",
       [&] { return vesko_type_get_integer_lower_bound(ub, &v); },
       "InvalidParameterError: No lower bound exists."},
      {"rational bound of an integer type",
       [&] { return vesko_type_get_rational_lower_bound(ub, &n, &d); },
       "The given type is not an rational!"},
      {"integer bound of a rational type",
       [&] { return vesko_type_get_integer_upper_bound(neg, &v); },
       "The given type is not an integer!"},
      {"null type",
       [&] { return vesko_type_get_integer_upper_bound({nullptr}, &v); },
       kDeref},
  };
  for (const auto& c : failures) {
    vesko_reset_error_message();
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(last_error(), c.error) << c.what;
  }
  EXPECT_EQ(v, 42);
  vesko_reset_error_message();
  EXPECT_TRUE(
      vesko_type_is_error(vesko_rational_type_lub(env, 0.0f, INFINITY)));
  EXPECT_EQ(last_error(), "Cannot convert a non-finite number to an integer.");
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_type_is_error(vesko_user_type_new({nullptr}, nullptr)));
  EXPECT_EQ(last_error(), kDeref);
  vesko_reset_error_message();
  EXPECT_TRUE(vesko_type_is_error(vesko_user_type_new(env, nullptr)));
  EXPECT_EQ(last_error(), "basic_string::_M_construct null not valid");
}

TEST_F(ApiTypes, UserTypeScopesRefuseReusedNames) {
  vesko_type robot = user_type("robot"), again = user_type("robot");
  vesko_type other = user_type("truck");
  vesko_fluent f1 = fluent("pos", boolean());
  vesko_fluent f2 =
      keep(vesko_fluent_new(env, "pos", own(vesko_integer_type(env)), nullptr,
                            0, nullptr, 0),
           vesko_fluent_destroy);
  vesko_action a = action("pos");
  EXPECT_EQ(vesko_user_type_add_fluent(robot, f1), 0);
  const std::string clash =
      "RedefinitionError: Name 'pos' already defined in this scope";
  EXPECT_EQ(vesko_user_type_add_fluent(again, f2), -1);
  EXPECT_EQ(last_error(), clash);
  vesko_reset_error_message();
  EXPECT_EQ(vesko_user_type_add_action(robot, a), -1);
  EXPECT_EQ(last_error(), clash);
  vesko_reset_error_message();
  EXPECT_EQ(vesko_user_type_add_fluent(other, f2), 0);
  EXPECT_EQ(vesko_user_type_add_user_type(robot, other), 0);
  EXPECT_EQ(vesko_user_type_add_base_type(other, own(vesko_integer_type(env))),
            0);
  EXPECT_EQ(vesko_get_last_error_message(), nullptr);
}

TEST_F(ApiTypes, OnlyUserTypesTakeMembersAndInstances) {
  vesko_type integer_type = own(vesko_integer_type(env));
  vesko_type robot = user_type("robot");
  vesko_fluent f = fluent("f", boolean());
  vesko_action a = action("a");
  const std::string refused =
      "InvalidParameterError: The type 'integer' is not a user type";
  const struct {
    const char* what;
    std::function<bool()> failed;
  } cases[] = {
      {"add fluent",
       [&] { return vesko_user_type_add_fluent(integer_type, f) == -1; }},
      {"add action",
       [&] { return vesko_user_type_add_action(integer_type, a) == -1; }},
      {"add base",
       [&] {
         return vesko_user_type_add_base_type(integer_type, robot) == -1;
       }},
      {"nest into",
       [&] {
         return vesko_user_type_add_user_type(integer_type, robot) == -1;
       }},
      {"nest",
       [&] {
         return vesko_user_type_add_user_type(robot, integer_type) == -1;
       }},
      {"instance",
       [&] {
         return vesko_instance_is_error(
             vesko_instance_new(env, "i", integer_type));
       }},
      {"problem type",
       [&] {
         return vesko_problem_is_error(
             vesko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                               0, &integer_type, 1, nullptr, 0));
       }},
  };
  for (const auto& c : cases) {
    vesko_reset_error_message();
    EXPECT_TRUE(c.failed()) << c.what;
    EXPECT_EQ(last_error(), refused) << c.what;
  }
}

}  // namespace
}  // namespace vesko::api::testing
