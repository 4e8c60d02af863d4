/*
 * Checks the type objects themselves: printed names, finite domains, kind numbers, access to
 * bounds and the identity of set types. Most types come from a fresh environment's model factory;
 * a few are constructed directly, to reach a certain constructor or to get two types with one
 * name.
 */
#include "planner/model/types.h"

#include <gtest/gtest.h>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/model_factory.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

TEST(Types, ReferenceNamesAndFiniteDomains) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  // An integer range is finite once both bounds exist. A rational range is finite only when its
  // bounds coincide: [2, 2] holds one value, [1, 5/2] infinitely many. A set type follows its
  // element type.
  const struct {
    std::shared_ptr<TypeBase> type;
    const char* name;
    bool finite;
  } cases[] = {
      {mf.make_boolean_type(), "boolean", true},
      {std::make_shared<StringTypeBase>(), "string", false},
      {mf.make_integer_type(), "integer", false},
      {mf.make_rational_type(), "float", false},
      {mf.make_integer_type(integer(7), false), "integer [-infinity, 7]",
       false},
      {mf.make_integer_type(integer(-3), true), "integer [-3, infinity]",
       false},
      {mf.make_integer_type(1, 2), "integer [1, 2]", true},
      // Bounds are kept as given, even inverted.
      {mf.make_integer_type(3, 1), "integer [3, 1]", true},
      {mf.make_rational_type(rational(2), rational(2)), "float [2, 2]", true},
      {mf.make_rational_type(rational(1), rational(integer(5), integer(2))),
       "float [1, 5/2]", false},
      {mf.make_rational_type(rational(integer(-1), integer(3)), true),
       "float [-1/3, infinity]", false},
      {mf.make_set_type(mf.make_boolean_type()), "set(boolean)", true},
      {mf.make_set_type(mf.make_integer_type()), "set(integer)", false},
      {mf.make_set_type(mf.make_integer_type(0, 3)), "set(integer [0, 3])",
       true},
      {mf.make_unresolved_type("Robot"), "unresolved<Robot>", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type->reference_name(), c.name);
    EXPECT_EQ(c.type->is_finite_domain(), c.finite) << c.name;
  }
}

TEST(Types, KindsAndBounds) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  // Pins the numeric values 0 to 6, so renumbering the kinds fails here.
  EXPECT_EQ(mf.make_boolean_type()->kind(), 0);
  EXPECT_EQ(mf.make_integer_type()->kind(), 1);
  EXPECT_EQ(mf.make_rational_type()->kind(), 2);
  EXPECT_EQ(StringTypeBase().kind(), 3);
  EXPECT_EQ(mf.make_user_type("A")->kind(), 4);
  EXPECT_EQ(mf.make_set_type(mf.make_boolean_type())->kind(), 5);
  EXPECT_EQ(mf.make_unresolved_type("A")->kind(), 6);
  EXPECT_TRUE(mf.make_unresolved_type("A")->is_unresolved());

  // The reference outlives the pointer returned by the factory, so the type has to be held
  // elsewhere.
  const auto& q =
      static_cast<const RationalTypeBase&>(*mf.make_rational_type());
  // Asking for a missing bound throws instead of returning an infinity, so callers need
  // has_lower_bound() or has_upper_bound() first.
  try {
    q.lower_bound();
    FAIL();
  } catch (const InvalidParameterError& e) {
    EXPECT_STREQ(e.what(), "InvalidParameterError: No lower bound exists.");
  }
  const auto& i = static_cast<const IntegerTypeBase&>(
      *mf.make_integer_type(integer(4), true));
  EXPECT_EQ(i.lower_bound(), integer(4));
  EXPECT_FALSE(i.has_upper_bound());
  EXPECT_THROW(i.upper_bound(), InvalidParameterError);

  // Two plain numbers are two bounds, never a bound and a side.
  EXPECT_EQ(IntegerTypeBase(1, 1).reference_name(), "integer [1, 1]");
  EXPECT_EQ(IntegerTypeBase(integer(1), true).reference_name(),
            "integer [1, infinity]");
  EXPECT_EQ(RationalTypeBase(0, 1).reference_name(), "float [0, 1]");
}

TEST(Types, SetTypeIdentityIsTheElementObject) {
  Environment env;
  ModelFactory& mf = *env.model_factory();
  // Constructed directly, so that two distinct user types can both be called A.
  auto a = std::make_shared<UserTypeImpl>(env, "A", false);
  auto b = std::make_shared<UserTypeImpl>(env, "A", false);
  SetTypeBase sa(env, a), sa2(env, a), sb(env, b);
  // Two set objects over one element object are equal and must therefore hash alike, as hashed
  // containers require.
  EXPECT_TRUE(SetTypeEquality()(&sa, &sa2));
  EXPECT_EQ(SetTypeHash()(&sa), SetTypeHash()(&sa2));
  // Same printed name, different element objects.
  EXPECT_EQ(sa.reference_name(), sb.reference_name());
  // Equal names are not enough: only the element's address counts.
  EXPECT_FALSE(SetTypeEquality()(&sa, &sb));
  EXPECT_FALSE(a->is_equal(b));
  EXPECT_TRUE(a->is_equal(a));
  (void)mf;
}

}  // namespace
}  // namespace vesko::model
