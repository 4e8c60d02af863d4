// The name resolver on problems built by hand, for what the grammars
// cannot produce: metric lists and placeholder structures.

#include <gtest/gtest.h>

#include "planner/model/action.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/model_factory.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/parsers/name_resolver.h"
#include "tests/planner/parsers/parse_helpers.h"

namespace vesko {
namespace {

// Runs the NameResolver on problems filled directly through the model classes and checks the
// problem it returns. Each test owns one Environment whose factories build the raw problem, the
// resolver and the expected values, because most checks compare pointers. Errors are checked by
// their full text, and the raw problem stays usable after a call.
std::shared_ptr<model::ProblemInstanceImpl> raw_problem(Environment& env) {
  return std::make_shared<model::ProblemInstanceImpl>(env);
}

TEST(NameResolver, CostMetricMovesBehindTheOthers) {
  Environment env;
  auto& mf = *env.model_factory();
  auto& ef = env.expression_factory();
  auto raw = raw_problem(env);
  auto action = mf.make_action("a", {}, false, {}, {}, {});
  raw->add_action(action);
  auto cost = std::make_shared<model::MinimizeActionCost>();
  cost->add_cost(action, ef.make_integer_constant(integer(4)));
  raw->add_metric(cost);
  raw->add_metric(std::make_shared<model::MinimizeMakespan>());
  NameResolver resolver(env);
  auto p = resolver(raw);
  ASSERT_EQ(p->metrics().size(), 2u);
  // The cost metric was added first and the makespan second, so these two checks show that the
  // order is swapped.
  EXPECT_EQ(p->metrics()[0]->kind, model::MINIMIZE_MAKESPAN);
  ASSERT_EQ(p->metrics()[1]->kind, model::MINIMIZE_ACTION_COST);
  const auto& costs =
      static_cast<model::MinimizeActionCost&>(*p->metrics()[1]).costs;
  ASSERT_EQ(costs.size(), 1u);
  // The key must be the action that the resolved problem holds, so it is looked up there by name.
  EXPECT_EQ(costs.begin()->first, p->actions().at("a"));
  EXPECT_EQ(costs.begin()->second, ef.make_integer_constant(integer(4)));
}

TEST(NameResolver, MetricErrors) {
  Environment env;
  auto raw = raw_problem(env);
  // The problem has no actions, so a missing cost cannot be reported here in place of the
  // duplicate metric.
  raw->add_metric(std::make_shared<model::MinimizeActionCost>());
  raw->add_metric(std::make_shared<model::MinimizeActionCost>());
  try {
    NameResolver resolver(env);
    resolver(raw);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(),
                 "InternalError: Multiple MINIMIZE_ACTION_COST metrics");
  }

  auto one = raw_problem(env);
  one->add_action(env.model_factory()->make_action("b", {}, false, {}, {}, {}));
  // Both actions lack a cost and b is added first, yet the message names a, so the report does not
  // follow the order of insertion.
  one->add_action(env.model_factory()->make_action("a", {}, false, {}, {}, {}));
  one->add_metric(std::make_shared<model::MinimizeActionCost>());
  try {
    NameResolver resolver(env);
    resolver(one);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(),
                 "InternalError: The following action does not have a cost: a");
  }
}

// Types named before their declaration resolve to the declared objects,
// which the resolved problem keeps; the parsed problem keeps its own
// declarations. The resolver holds nothing between calls.
TEST(NameResolver, ForwardTypesAndReuse) {
  Environment env;
  auto& mf = *env.model_factory();
  auto raw = raw_problem(env);
  raw->add_fluent(mf.make_fluent("f", mf.make_unresolved_type("T"), {}, {}));
  // The placeholder also sits inside a set type and a parameter, so the resolver has to rebuild
  // nested types too.
  raw->add_fluent(
      mf.make_fluent("g", mf.make_set_type(mf.make_unresolved_type("T")), {},
                     {std::make_shared<model::ParameterImpl>(
                         "x", mf.make_unresolved_type("T"))}));
  auto t = mf.make_user_type("T");
  raw->add_user_type(t);
  NameResolver resolver(env);
  auto p = resolver(raw);
  EXPECT_EQ(p->user_types().at("T"), t);
  EXPECT_EQ(p->fluents().at("f")->type(), t);
  // This equality relies on the factory returning the same set type for the same element type.
  EXPECT_EQ(p->fluents().at("g")->type(), mf.make_set_type(t));
  EXPECT_EQ(p->fluents().at("g")->parameters()[0]->type(), t);
  EXPECT_TRUE(raw->fluents().at("f")->type()->is_unresolved());
  auto again = resolver(raw);
  EXPECT_NE(again, p);
  EXPECT_EQ(again->fluents().at("f")->type(), t);
}

}  // namespace
}  // namespace vesko
