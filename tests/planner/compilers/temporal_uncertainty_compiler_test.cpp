#include "planner/compilers/temporal_uncertainty_compiler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/fluent.h"
#include "planner/model/model_factory.h"
#include "planner/model/simulated_effect.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_fixture.h"

namespace vesko::testing {
namespace {

using model::TemporalUncertaintyCompiler;
using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

const char* kUncertain =
    "fluent integer f := 0;\n"
    "fluent integer g := 0;\n"
    "fluent boolean f_sigma := false;\n"
    "action a() { duration :in [2, 5]; [end] f := 1; [start] f > g; };\n"
    "action b(integer [1, 3] x) { duration :in [x, x]; [start] f == x; };\n"
    "action c() { duration :in [1, 2]; [end] f := 2; };\n"
    "[end] f == 1;\n";

class Uncertainty : public CompilerTest {
 protected:
  std::set<std::string> texts(const model::ExpressionScope& scope) {
    std::set<std::string> out;
    for (Node* e : scope.expressions()) out.insert(text(e));
    return out;
  }
};

TEST_F(Uncertainty, UncertainActionsGetSigmaFluents) {
  auto p = anml(kUncertain);
  TemporalUncertaintyCompiler compiler(p);
  auto out = compiler.output_problem();
  // f_sigma is taken: the copy of f is f_sigma1; a and c share it.
  std::vector<std::string> fluents;
  for (const auto& [n, f] : out->fluents()) fluents.push_back(n);
  EXPECT_EQ(fluents,
            (std::vector<std::string>{"f", "f_sigma", "f_sigma1", "g"}));
  EXPECT_EQ(texts(*out->actions().at("a")),
            (std::set<std::string>{
                "(duration := 5)",
                "[(start + 2)] (f_sigma1 := 1)",
                "[end] (f := 1)",
                "((start + 2), end] (f_sigma1 == 1)",
                "[start] (f > g)",
                "[start] (f_sigma1 > g)",
            }));
  // Equal bounds fix the duration; other actions' conditions are expanded.
  EXPECT_EQ(texts(*out->actions().at("b")),
            (std::set<std::string>{"(duration := x)", "[start] (f == x)",
                                   "[start] (f_sigma1 == x)"}));
  std::set<std::string> problem = texts(*out);
  EXPECT_TRUE(problem.count("[end] (f_sigma1 == 1)"));
  EXPECT_TRUE(problem.count("[start] (f_sigma1 := 0)")) << *problem.begin();
}

TEST_F(Uncertainty, EffectsGetOneAssignmentPerTarget) {
  // x has a copy, y has none: y is set once, from x; an effect on x is
  // made on the copy from the copies, never from a mix.
  auto p = anml(
      "fluent integer x := 1;\n"
      "fluent float y := 0.0;\n"
      "action a() { duration :in [1, 3]; [end] x := x + 1; };\n"
      "action b() { duration := x + 2; [end] y := x + 0.0; "
      "[start] x := x + 1; };\n"
      "[start] y := x;\n");
  TemporalUncertaintyCompiler compiler(p);
  auto out = compiler.output_problem();
  EXPECT_EQ(texts(*out->actions().at("b")),
            (std::set<std::string>{
                "(duration := (x + 2))",
                "[end] (y := (x + 0.0))",
                "[start] (x := (x + 1))",
                "[start] (x_sigma := (x_sigma + 1))",
            }));
  std::set<std::string> problem = texts(*out);
  EXPECT_TRUE(problem.count("[start] (y := x)"));
  EXPECT_FALSE(problem.count("[start] (y := x_sigma)"));
}

TEST_F(Uncertainty, ExpansionCoversEverySubsetAndIsBounded) {
  auto p = anml(
      "fluent integer f(integer [0, 3] i); fluent integer g; fluent integer "
      "h;");
  auto& mf = *env.model_factory();
  auto ref = [&](const std::string& n, std::vector<Node*> args = {}) {
    return ef.make_fluent_reference(p->fluents().at(n), args);
  };
  std::vector<std::shared_ptr<model::FluentImpl>> copies;
  auto sig = [&](const std::string& n) {
    copies.push_back(
        mf.make_fluent(n + "_s", p->fluents().at(n)->type(), {}, {}));
    return ef.make_fluent_reference(copies.back(), {});
  };
  Node* one = ef.make_integer_constant(integer(1));
  Node* two = ef.make_integer_constant(integer(2));
  // f(1) == f(2) with f renamed: both together, so two members.
  Node* same = ef.make_equals(ref("f", {one}), ref("f", {two}));
  EXPECT_EQ(model::expand_condition(env, same, {{ref("f"), sig("f")}}).size(),
            2u);
  Node* both = ef.make_lt(ref("g"), ref("h"));
  EXPECT_EQ(model::expand_condition(env, both, {}).size(), 1u);
  EXPECT_EQ(model::expand_condition(
                env, both, {{ref("g"), sig("g")}, {ref("h"), sig("h")}})
                .size(),
            4u);
  // An entry for a fluent that does not occur adds nothing.
  EXPECT_EQ(model::expand_condition(env, both, {{ref("f"), sig("f")}}).size(),
            1u);
  EXPECT_EQ(error_text([&] {
              model::expand_condition(
                  env, both, {{ref("g"), sig("g")}, {ref("h"), sig("h")}}, 1);
            }),
            "InternalError: Too many fluents with sigma copies in one "
            "expression (2, at most 1)");
}

TEST_F(Uncertainty, Errors) {
  auto& mf = *env.model_factory();
  auto effect = std::make_shared<model::SimulatedEffectImpl>(
      model::SimulatedEffectImpl{ef.make_start_anchor(), {}, {}});
  auto cost = std::make_shared<model::MinimizeActionCost>();
  const struct {
    Problem problem;
    std::string error;
  } cases[] = {
      {anml("type T with { fluent boolean f; };"),
       "InternalError: The compile away uncertainty phase can be only "
       "applied to flattened models!"},
      {mf.make_problem_instance(
           {mf.make_action("a", {}, false, {}, {}, {effect})}, {}, {}, {}, {},
           {}, {}, {}),
       "InternalError: Temporal uncertainty compiler cannot be applied to "
       "problem with simulated effects"},
      {mf.make_problem_instance({mf.make_action("a", {}, false, {}, {}, {})},
                                {}, {}, {}, {}, {}, {}, {cost}),
       "InternalError: The following action does not have a cost: a"},
      {mf.make_problem_instance({}, {}, {}, {}, {}, {}, {}, {cost, cost}),
       "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
      {mf.make_problem_instance(
           {mf.make_action("a", {}, false, {},
                           {ef.make_not(ef.make_in_assign(
                               ef.make_duration_anchor(),
                               ef.make_closed_interval(
                                   ef.make_integer_constant(integer(1)),
                                   ef.make_integer_constant(integer(1)))))},
                           {})},
           {}, {}, {}, {}, {}, {}, {}),
       "InternalError: Found a duration interval out of place: (not "
       "(duration :in [1, 1]))"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_text([&] {
                TemporalUncertaintyCompiler(c.problem).output_problem();
              }),
              c.error);
}

TEST_F(Uncertainty, PlansMapBothWays) {
  auto p = anml(kUncertain);
  TemporalUncertaintyCompiler compiler(p);
  auto out = compiler.output_problem();
  auto a = p->actions().at("a");
  auto b = p->actions().at("b");
  Node* two = ef.make_integer_constant(integer(2));
  auto plan = std::make_shared<TimeTriggeredPlan>(env);
  plan->steps[rational(3)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(3), a, std::vector<Node*>{}, nullptr, nullptr));
  plan->steps[rational(3)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(3), b, std::vector<Node*>{two}, rational(2), nullptr, nullptr));
  auto forward = compiler.map_forward(plan);
  const auto& fa = *forward->steps.at(rational(3))[0];
  EXPECT_EQ(fa.action, out->actions().at("a"));
  EXPECT_TRUE(fa.has_duration);
  EXPECT_EQ(fa.duration, rational(5));
  EXPECT_EQ(forward->steps.at(rational(3))[1]->parameters,
            std::vector<Node*>{two});

  Node* f1 = ef.make_equals(ef.make_fluent_reference(p->fluents().at("f"), {}),
                            ef.make_integer_constant(integer(1)));
  Node* s1 = ef.make_equals(
      ef.make_fluent_reference(out->fluents().at("f_sigma1"), {}),
      ef.make_integer_constant(integer(1)));
  forward->steps.at(rational(3))[0]->post_condition = ef.make_and(f1, s1);
  forward->steps.at(rational(3))[1]->post_condition = s1;
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(forward));
  ASSERT_NE(back, nullptr);
  const auto& ba = *back->steps.at(rational(3))[0];
  const auto& bb = *back->steps.at(rational(3))[1];
  EXPECT_EQ(ba.action, a);
  EXPECT_FALSE(ba.has_duration);
  EXPECT_EQ(ba.post_condition, ef.make_and(std::vector<Node*>{f1}));
  EXPECT_EQ(bb.action, b);
  EXPECT_TRUE(bb.has_duration);
  EXPECT_EQ(bb.duration, rational(2));
  EXPECT_EQ(bb.post_condition, ef.make_and(std::vector<Node*>{}));
  // A conjunct that names no fluent first, such as the step number's
  // i == i of the search planners, is kept.
  Node* numbered = ef.make_lt(ef.make_integer_constant(integer(0)),
                              f1->child(0));
  forward->steps.at(rational(3))[1]->post_condition =
      ef.make_and(f1, numbered);
  auto kept =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(forward));
  EXPECT_EQ(kept->steps.at(rational(3))[1]->post_condition,
            ef.make_and(std::vector<Node*>{f1, numbered}));

  auto pot = std::make_shared<POTPlan>(env);
  auto s7 =
      pot->add_step(rational(0), fa.action, {}, rational(5), nullptr, nullptr);
  auto s9 = pot->add_step(rational(1), out->actions().at("b"), {two},
                          rational(2), nullptr, nullptr);
  pot->add_precedence(s7, s9);
  auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(pot));
  ASSERT_NE(pot_back, nullptr);
  for (const auto& s : pot_back->steps) {
    EXPECT_EQ(pot_back->predecessors(s).size(), s->action == b ? 1u : 0u);
    EXPECT_EQ(s->has_duration, s->action == b);
  }

  auto step = compiler.map_forward(nullptr, a, {});
  EXPECT_EQ(std::get<1>(step[0]), out->actions().at("a"));
  const struct {
    std::function<void()> call;
    std::string error;
  } errors[] = {
      {[&] { compiler.map_back(std::shared_ptr<Plan>()); },
       "InternalError: Unknown plan kind to be converted by the temporal "
       "uncertainty compiler"},
      {[&] { compiler.map_back(nullptr, a, {}); },
       "InternalError: Found an action that is unknown to the temporal "
       "uncertainty compiler!"},
      {[&] { compiler.map_forward(nullptr, out->actions().at("a"), {}); },
       "InternalError: Found an action that is unknown to the compiler!"},
  };
  for (const auto& e : errors) EXPECT_EQ(error_text(e.call), e.error);

  // A duration within the bounds becomes the output's fixed one; one outside
  // them is kept, for the output's duration to refuse.
  for (const auto& [given, mapped] :
       {std::pair{2, 5}, {5, 5}, {1, 1}, {6, 6}}) {
    auto one = std::make_shared<TimeTriggeredPlan>(env);
    one->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
        rational(0), a, std::vector<Node*>{}, rational(given), nullptr,
        nullptr));
    auto mapped_plan = compiler.map_forward(one);
    const auto& s = *mapped_plan->steps.at(rational(0))[0];
    EXPECT_TRUE(s.has_duration);
    EXPECT_EQ(s.duration, rational(mapped)) << given;
  }
}

}  // namespace
}  // namespace vesko::testing
