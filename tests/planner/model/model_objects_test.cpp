/*
 * Exercises function value tables, constants, parameter name checks and types held by weak pointer
 * against one small model. The fixture gives each test its own environment with three instances
 * and their reference nodes. Expected and actual nodes are compared as pointers, so the checks
 * rely on the factory answering an equal request with the same node.
 */
#include <gtest/gtest.h>

#include <functional>

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

// Declaration order matters here: the references need env, the instances need robot, and the nodes
// need the instances.
class ModelObjects : public testing::Test {
 protected:
  Environment env;
  ModelFactory& mf = *env.model_factory();
  ExpressionFactory& ef = env.expression_factory();
  std::shared_ptr<UserTypeImpl> robot = mf.make_user_type("Robot");
  std::shared_ptr<InstanceImpl> a = mf.make_instance("a", robot);
  std::shared_ptr<InstanceImpl> b = mf.make_instance("b", robot);
  std::shared_ptr<InstanceImpl> c = mf.make_instance("c", robot);
  Node* ra = ef.make_instance_reference(a);
  Node* rb = ef.make_instance_reference(b);
  Node* rc = ef.make_instance_reference(c);
};

TEST_F(ModelObjects, FunctionValueLookupFallsBackOnGroundPrefixes) {
  Node* one = ef.make_integer_constant(1);
  Node* zero = ef.make_integer_constant(0);
  FunctionValueImpl fv(zero);
  fv.add_assignment({ra}, one);
  auto p = std::make_shared<ParameterImpl>("p", robot);
  Node* rp = ef.make_parameter_reference(p);
  EXPECT_TRUE(fv.has_assignments());
  EXPECT_TRUE(fv.has_assignments({}));
  // There is no entry for (a, b), so the lookup drops to the prefix (a) and finds 1. For (c, b)
  // neither the full key nor a prefix matches, which leaves the default 0.
  EXPECT_EQ(fv.assignment({ra, rb}), one);
  EXPECT_EQ(fv.assignment({rc, rb}), zero);
  EXPECT_EQ(fv.assignment({rp}), nullptr);  // not ground: no fallback
  EXPECT_EQ(fv.assignment({}), zero);
  EXPECT_EQ(fv.assignment({ef.make_boolean_constant(true)}), zero);

  // A second assignment to the same key replaces the first.
  fv.add_assignment({ra}, zero);
  EXPECT_EQ(fv.assignment({ra}), zero);
  fv.default_value(one);
  EXPECT_EQ(fv.default_value(), one);
  EXPECT_FALSE(FunctionValueImpl().has_assignments());
  EXPECT_EQ(FunctionValueImpl().default_value(), nullptr);
}

TEST_F(ModelObjects, SubstitutedFunctionValueIsANewTable) {
  Node* one = ef.make_integer_constant(1);
  Node* two = ef.make_integer_constant(2);
  auto fv = std::make_shared<FunctionValueImpl>(one);
  fv->add_assignment({ra}, ef.make_plus(one, one));
  // The map applies to keys, values and the default alike: entry a -> 1 + 1 becomes b -> 2 + 2,
  // and default 1 becomes 2.
  auto out = substitute_function_value(env, fv, {{ra, rb}, {one, two}});
  EXPECT_EQ(out->default_value(), two);
  EXPECT_EQ(out->assignment({rb}), ef.make_plus(two, two));
  EXPECT_FALSE(out->has_assignments({ra}));
  EXPECT_EQ(fv->default_value(), one);  // the input is unchanged
  EXPECT_EQ(substitute_function_value(env, nullptr, {}), nullptr);
}

TEST_F(ModelObjects, ConstantValuesAreExactLookups) {
  auto k = mf.make_constant("k", mf.make_integer_type(), {}, {}, {});
  auto v = std::make_shared<FunctionValueImpl>(ef.make_integer_constant(3));
  k->set_value(v);
  EXPECT_EQ(k->value(), v);
  EXPECT_EQ(k->value(a), nullptr);  // no fallback to the empty key
  k->set_value(a, v);
  // Lookup by instance name reaches the entry that was set through the instance object.
  EXPECT_EQ(k->value("a"), v);
  EXPECT_EQ(k->all_values().size(), 2u);
}

TEST_F(ModelObjects, ParameterNamesAreUniquePerOwner) {
  const struct {
    std::function<void(std::shared_ptr<ParameterImpl>)> add;
    const char* text;
  } cases[] = {
      {[&](auto p) {
         mf.make_fluent("f", mf.make_boolean_type(), {}, {p, p});
       },
       "RedefinitionError: Parameter 'x' already defined for this fluent"},
      {[&](auto p) {
         mf.make_constant("k", mf.make_boolean_type(), {}, {p, p}, {});
       },
       "RedefinitionError: Parameter 'x' already defined for this constant"},
      {[&](auto p) {
         mf.make_action("act", {}, false, {p, p}, {}, {});
       },
       "RedefinitionError: Parameter 'x' already defined for this action"},
  };
  for (const auto& c : cases) {
    try {
      c.add(std::make_shared<ParameterImpl>("x", robot));
      // Reached only if the duplicate was accepted. The failure is not fatal, so the remaining
      // owners are still tried.
      ADD_FAILURE() << c.text;
    } catch (const RedefinitionError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST_F(ModelObjects, ExpiredTypes) {
  auto t = mf.make_user_type("Gone");
  auto p = std::make_shared<ParameterImpl>("x", t);
  FluentImpl live(mf, "f", robot, {});
  FluentImpl dead1(mf, "f", t, {});
  FluentImpl dead2(mf, "f", t, {});
  // This drops the last owner of the type: the parameter and the fluents do not keep it alive, so
  // asking for it throws.
  t.reset();
  try {
    p->type();
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(),
                 "InternalError: Trying to lock an expired weak_ptr!");
  }
  EXPECT_THROW(dead1.type(), InternalError);
  // Comparison must cope with expired types instead of throwing: two expired ones count as equal,
  // an expired and a live one do not.
  EXPECT_TRUE(dead1 == dead2);
  EXPECT_FALSE(live == dead1);
}

}  // namespace
}  // namespace vesko::model
