/*
 * Checks the compiler that replaces a problem's instances by those of a second, bounding problem
 * and marks which of them are active. The main test follows one output problem through its
 * instances, activity constants, conditions, initial values and metrics, then maps two kinds of
 * plan back. The error test runs a table of refused inputs through construction and
 * output_problem. Expressions are compared either as nodes of the shared factory or as printed
 * text.
 */
#include "planner/compilers/bounder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_fixture.h"

namespace vesko::testing {
namespace {

using model::Bounder;

// The cost metric comes first here, whereas the output is expected to list the makespan metric
// first.
const char* kRobots =
    ":: (\"metric\", \"minimize-action-cost\", 1);\n"
    "type Robot; type Drone < Robot;\n"
    "instance Robot r1; instance Drone d1;\n"
    "fluent boolean charged(Robot r);\n"
    "action move(Robot x, integer [0, 1] k) :: (\"cost\", 2) {\n"
    "  [start] charged(x); };\n"
    ":: (\"metric\", \"minimize-makespan\");\n";

class Bounding : public CompilerTest {
 protected:
  std::vector<std::string> texts(const model::ExpressionScope& scope) {
    std::vector<std::string> out;
    for (Node* e : scope.expressions()) out.push_back(text(e));
    // Sorted so that a comparison does not depend on the order in which the scope holds its
    // expressions.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The bounding problem is read on its own, so its types are other objects
// of the same names.
TEST_F(Bounding, InstancesOfTheBoundingProblem) {
  auto p = anml(kRobots);
  auto bounding = anml(
      "type Robot; type Drone < Robot;\n"
      "instance Robot r1, r2; instance Drone d2;\n");
  Bounder bounder(p, bounding);
  auto out = bounder.output_problem();
  // d1 is declared by the input alone and drops out, r1 is in both and stays the input's object,
  // and r2 and d2 come in from the bounding problem.
  std::vector<std::string> names;
  for (const auto& [n, i] : out->instances()) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"d2", "r1", "r2"}));
  EXPECT_EQ(out->instances().at("r1"), p->instances().at("r1"));
  EXPECT_EQ(out->instances().at("r2")->type(), p->user_types().at("Robot"));
  auto obj = [&](const std::string& n) {
    return ef.make_instance_reference(out->instances().at(n));
  };
  // Robot's table lists the drone as well.
  auto robot = out->constants().at("_is_active_Robot")->value();
  // Two robots and one drone make three rows, and only r1, which the input declares, is true.
  // Drone has the single row for d2.
  EXPECT_EQ(robot->assignments().size(), 3u);
  EXPECT_EQ(robot->assignment({obj("r1")}), ef.make_boolean_constant(true));
  EXPECT_EQ(robot->assignment({obj("r2")}), ef.make_boolean_constant(false));
  EXPECT_EQ(robot->assignment({obj("d2")}), ef.make_boolean_constant(false));
  EXPECT_EQ(
      out->constants().at("_is_active_Drone")->value()->assignments().size(),
      1u);
  // The parameter x gains a condition on its type's activity constant, while the integer parameter
  // k gains none.
  auto move = out->actions().at("move");
  EXPECT_EQ(texts(*move),
            (std::vector<std::string>{"[start] _is_active_Robot(x)",
                                      "[start] charged(x)"}));
  // Only the inactive d2 and r2 are given an initial value for charged; r1 gets none.
  EXPECT_EQ(texts(*out),
            (std::vector<std::string>{"[start] (charged(d2) := false)",
                                      "[start] (charged(r2) := false)"}));
  ASSERT_EQ(out->metrics().size(), 2u);
  EXPECT_EQ(out->metrics()[0]->kind, model::MINIMIZE_MAKESPAN);
  // The costs are looked up with the output's action, so the compiler has to key them anew; the
  // value 2 is unchanged.
  EXPECT_EQ(static_cast<model::MinimizeActionCost&>(*out->metrics()[1])
                .costs.at(move),
            ef.make_integer_constant(integer(2)));

  // Plans map back; operands over inactive instances leave post-conditions.
  Node* r1 = obj("r1");
  // Of the two operands in the post-condition, the one over the inactive r2 goes and the one over
  // r1 stays. That leaves a conjunction with one operand, hence the doubled brackets in the
  // expected text.
  auto plan = std::make_shared<TimeTriggeredPlan>(env);
  plan->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(0), move,
      std::vector<Node*>{r1, ef.make_integer_constant(integer(0))}, rational(0),
      ef.make_and(ef.make_equals(ef.make_fluent_reference(
                                     p->fluents().at("charged"), {r1}),
                                 ef.make_boolean_constant(true)),
                  ef.make_equals(ef.make_fluent_reference(
                                     p->fluents().at("charged"), {obj("r2")}),
                                 ef.make_boolean_constant(false))),
      nullptr));
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(bounder.map_back(plan));
  ASSERT_NE(back, nullptr);
  const auto& s = *back->steps.at(rational(0))[0];
  EXPECT_EQ(s.action, p->actions().at("move"));
  EXPECT_TRUE(s.has_duration);
  EXPECT_EQ(text(s.post_condition), "((charged(r1) == true))");
  auto pot = std::make_shared<POTPlan>(env);
  pot->add_step(rational(0), move, {r1}, rational(1), nullptr, nullptr);
  EXPECT_EQ(bounder.map_back(pot)->size(), 1u);
}

TEST_F(Bounding, Errors) {
  auto p = anml(kRobots);
  auto cost = std::make_shared<model::MinimizeActionCost>();
  auto& mf = *env.model_factory();
  auto none = mf.make_problem_instance({}, {}, {}, {}, {}, {}, {}, {});
  // In the last two cases the metric object holds no costs: listed twice it trips the check for
  // multiple metrics, listed once it has no entry for action a.
  const struct {
    std::shared_ptr<model::ProblemInstanceImpl> problem, bounding;
    std::string error;
  } cases[] = {
      {anml("type T with { fluent boolean f; };"), p,
       "InternalError: The bounding phase can be only applied to flattened "
       "models!"},
      {p, anml("type Other; instance Other o;"),
       "InternalError: The bounding instance o has the type Other, which the "
       "bounded problem does not declare"},
      {p, nullptr, "InternalError: The bounding problem is missing"},
      // An inactive instance's fluent of a type without instances.
      {anml("type R; type E; instance R r1; fluent E holds(R r);"),
       anml("type R; instance R r1, r2;"),
       "InternalError: No instance of type E for the default value of holds"},
      {mf.make_problem_instance({}, {}, {}, {}, {}, {}, {}, {cost, cost}), none,
       "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
      {mf.make_problem_instance({mf.make_action("a", {}, false, {}, {}, {})},
                                {}, {}, {}, {}, {}, {}, {cost}),
       none, "InternalError: The following action does not have a cost: a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        error_text([&] { Bounder(c.problem, c.bounding).output_problem(); }),
        c.error);
  Bounder bounder(p, p);
  EXPECT_EQ(error_text([&] { bounder.map_back(nullptr, nullptr, {}); }),
            "InternalError: Not supported!");
  // An empty pointer matches neither plan kind and so ends at the error for unknown kinds.
  EXPECT_EQ(error_text([&] { bounder.map_back(std::shared_ptr<Plan>()); }),
            "InternalError: Unknown plan kind to be converted by bounder");
}

}  // namespace
}  // namespace vesko::testing
