/*
 * Grounds small problems, mostly parsed from ANML text, and checks the resulting names,
 * statements, costs, simulated effects and error messages, then maps plans in both directions. The
 * Grounder's second argument asks for fluents and constants to be grounded too, and the third for
 * impossible combinations to be pruned. Expected names depend on the order of combinations, in
 * which the first parameter varies fastest, and on numbering that follows that order. Plan mapping
 * uses the Grounder that produced the ground actions, because its tables are keyed by those action
 * objects.
 */
#include "planner/compilers/grounder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_fixture.h"

namespace vesko::testing {
namespace {

using model::Grounder;
using Problem = std::shared_ptr<model::ProblemInstanceImpl>;

class Grounding : public CompilerTest {
 protected:
  // The output's action names, in output order, with their expressions.
  std::map<std::string, std::vector<std::string>> actions(const Problem& p) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [name, a] : p->actions()) {
      auto& list = out[name];
      for (Node* e : a->expressions()) list.push_back(text(e));
    }
    return out;
  }
  // Fluents come first and constants after them, each group in the order of its own map, so the
  // result is not sorted as a whole.
  std::vector<std::string> names(const Problem& p) {
    std::vector<std::string> out;
    for (const auto& [name, f] : p->fluents()) out.push_back(name);
    for (const auto& [name, c] : p->constants()) out.push_back(name);
    return out;
  }
  Node* obj(const Problem& p, const std::string& n) {
    return ef.make_instance_reference(p->instances().at(n));
  }
  // A copy of `p` with `metrics` in place of its own.
  Problem with_metrics(
      const Problem& p,
      std::vector<std::shared_ptr<model::PlanQualityMetric>> metrics) {
    // The new problem shares the actions, fluents and other elements with p. Only the problem
    // object and its metrics are new, so a test can pair a parsed model with metrics that the text
    // does not declare.
    std::vector<std::shared_ptr<model::ActionImpl>> a;
    std::vector<std::shared_ptr<model::FluentImpl>> f;
    std::vector<std::shared_ptr<model::ConstantImpl>> c;
    std::vector<std::shared_ptr<model::InstanceImpl>> i;
    std::vector<std::shared_ptr<model::UserTypeImpl>> t;
    for (const auto& [n, x] : p->actions()) a.push_back(x);
    for (const auto& [n, x] : p->fluents()) f.push_back(x);
    for (const auto& [n, x] : p->constants()) c.push_back(x);
    for (const auto& [n, x] : p->instances()) i.push_back(x);
    for (const auto& [n, x] : p->user_types()) t.push_back(x);
    std::vector<Node*> e(p->expressions().begin(), p->expressions().end());
    return env.model_factory()->make_problem_instance(a, f, c, i, t, e, {},
                                                      metrics);
  }
};

TEST_F(Grounding, FluentsAndConstantsInCombinationOrderWithNameClashes) {
  // at has 3 * 2 = 6 combinations. The name at_1 is already declared, so combination 1 becomes
  // at_1at_2, and the counter moves on with it: combinations 2 to 5 are named at_3 to at_6 and
  // there is no at_2.
  auto p = anml(
      "type Y; type Z < Y; instance Y b; instance Z a;\n"
      "fluent boolean at(integer [2, 4] x, Y y);\n"
      "fluent boolean at_1;\n"
      "fluent boolean f(boolean q, float r);\n"
      "fluent boolean g;\n"
      "constant integer k(boolean q);\n"
      "k(true) := 1; k(false) := 2;\n"
      "[start] at(3, a) := true;\n");
  Grounder grounder(p, true, true);
  auto out = grounder.output_problem();
  // A second call must give the same object, so callers can look up actions and fluents by pointer
  // across calls.
  EXPECT_EQ(grounder.output_problem(), out);
  // a is an instance of Z < Y, so it counts for Y, before b in name order.
  EXPECT_EQ(names(out), (std::vector<std::string>{
                            "at_0", "at_1", "at_1at_2", "at_3", "at_4", "at_5",
                            "at_6", "f_0", "f_1", "g", "k_0", "k_1"}));
  // Fluents without parameters have nothing to ground and are passed on as the same objects, which
  // is also why at_1 keeps its name.
  EXPECT_EQ(out->fluents().at("g"), p->fluents().at("g"));
  EXPECT_EQ(out->fluents().at("at_1"), p->fluents().at("at_1"));
  // f keeps its open parameter.
  ASSERT_EQ(out->fluents().at("f_0")->parameters().size(), 1u);
  EXPECT_EQ(out->fluents().at("f_0")->parameters()[0]->name(), "r");
  // k_1 has the value 2, which was given to k(false): for a Boolean parameter, true is combination
  // 0 and false is combination 1.
  EXPECT_EQ(out->constants().at("k_1")->value()->assignment({}),
            ef.make_integer_constant(integer(2)));
  // at(3, a) is combination 1, named at_1at_2.
  std::vector<std::string> exprs;
  for (Node* e : out->expressions()) exprs.push_back(text(e));
  // The values given to k are kept with the constants, so the assignment to at is the only
  // statement of the problem.
  EXPECT_EQ(exprs.size(), 1u);
  EXPECT_NE(exprs[0].find("at_1at_2"), std::string::npos) << exprs[0];
}

TEST_F(Grounding, ActionsArePrunedSimplifiedAndNumbered) {
  // speed has no value for r2, which limits a through the duration, while b may be any of the
  // three instances. The float x cannot be enumerated and has to survive as a parameter.
  auto p = anml(
      "type R; instance R r1, r2, r3;\n"
      "fluent boolean at(R r);\n"
      "fluent float pos;\n"
      "constant integer speed(R r);\n"
      "speed(r1) := 2; speed(r3) := 4;\n"
      "action go(R a, R b, float x) {\n"
      "  duration := speed(a);\n"
      "  [start] a != b;\n"
      "  [start] 1 < 2;\n"
      "  [start] at(a) := false;\n"
      "  [start] at(b) := true;\n"
      "  [end] pos := x;\n"
      "};\n");
  // Without pruning there are 2 * 3 = 6 actions. Pruning removes (r1, r1) and (r3, r3), and the
  // remaining four are numbered without gaps.
  const struct {
    bool prune;
    std::vector<std::string> expected;
  } cases[] = {
      // a ranges over r1 and r3 only: speed(r2) has no value.
      {false, {"go_0", "go_1", "go_2", "go_3", "go_4", "go_5"}},
      // a == b is false and assigns at twice at the start.
      {true, {"go_0", "go_1", "go_2", "go_3"}},
  };
  for (const auto& c : cases) {
    Grounder grounder(p, false, c.prune);
    auto out = grounder.output_problem();
    std::vector<std::string> got;
    for (const auto& [name, a] : out->actions()) {
      got.push_back(name);
      ASSERT_EQ(a->parameters().size(), 1u);
      EXPECT_EQ(a->parameters()[0]->name(), "x");
      // The open parameter is a new object in the ground action, so code must not look it up by
      // the lifted action's pointer.
      EXPECT_NE(a->parameters()[0], p->actions().at("go")->parameters()[2]);
      // The condition 1 < 2 simplifies to true and is left out, whether or not pruning is on.
      for (Node* e : a->expressions())
        EXPECT_EQ(text(e).find("(1 < 2)"), std::string::npos) << text(e);
    }
    EXPECT_EQ(got, c.expected) << c.prune;
    const auto& lifted = grounder.ground_to_lifted_action();
    // The entry holds the lifted action and the values of its finite parameters only, so x has no
    // place in it. With pruning (r1, r1) is gone, which makes (r3, r1) go_0 and (r1, r2) go_1;
    // without it go_1 is (r3, r1).
    auto go1 = lifted.at(out->actions().at("go_1"));
    EXPECT_EQ(go1.first, p->actions().at("go"));
    // The first parameter varies fastest: (r1, r1), (r3, r1), (r1, r2) ...
    EXPECT_EQ(go1.second,
              c.prune ? (std::vector<Node*>{obj(p, "r1"), obj(p, "r2")})
                      : (std::vector<Node*>{obj(p, "r3"), obj(p, "r1")}));
  }
}

// The ground statements are the lifted ones with the combination's values
// put in, then simplified and checked: statements of references,
// connectives, comparisons and assignments, and those holding sums, which
// take another path.
TEST_F(Grounding, GroundStatementsAreTheSubstitutedLiftedOnes) {
  auto p = anml(
      "type R; instance R o1, o2, o3;\n"
      "fluent integer x; fluent boolean b;\n"
      "fluent boolean at(R r); fluent R loc(R r); fluent integer h(R r);\n"
      "action a(integer [0, 2] i, boolean q, R r, R s) {\n"
      "  duration := 2;\n"
      "  [start] at(r) and not at(s);\n"
      "  [start] b == q;\n"
      "  [start] h(r) + i > x;\n"
      "  [all] loc(r) == s;\n"
      "  [start] at(r) := false;\n"
      "  [end] at(s) := q;\n"
      "  [end] loc(s) := r;\n"
      "  [end] h(s) := h(r) + i;\n"
      "};\n");
  // Pruning is off so that the comparison also covers combinations where r and s are the same
  // instance.
  model::Grounder grounder(p, false, false);
  auto out = grounder.output_problem();
  // 3 * 2 * 3 * 3 combinations, none dropped.
  ASSERT_EQ(out->actions().size(), 54u);
  // The expected statements are built in three steps whose order matters: substitute the values,
  // simplify, then check, so that the last two see the values and not the parameters.
  model::ExpressionSimplifier simplify(env);
  model::ConstantChecker check(env);
  for (const auto& [name, g] : out->actions()) {
    const auto& [lifted, values] = grounder.ground_to_lifted_action().at(g);
    model::ExpressionSubstituter put(env, parameter_values(*lifted, values),
                                     {}, false);
    // A scope keeps its statements in node order.
    std::multiset<std::string> expected, got;
    // Texts are compared as multisets: the order of statements is ignored, but two statements that
    // become equal after substitution still count twice.
    for (Node* e : lifted->expressions())
      expected.insert(text(check(simplify(put(e)))));
    for (Node* e : g->expressions()) got.insert(text(e));
    EXPECT_EQ(got, expected) << name;
  }
}

// Without ground fluents the problem's statements come out as the
// identity walk gives them: a plain statement as it is, a sum of three
// operands left-nested.
TEST_F(Grounding, ProblemStatementsAreTheWalkedOnes) {
  auto p = anml(
      "fluent integer x; fluent integer y; fluent boolean b;\n"
      "[start] b := true;\n"
      "[start] x := 1;\n");
  // The sum is built by hand to get one plus node with three operands, y + y + 1.
  Node* y = ef.make_fluent_reference(p->fluents().at("y"), {});
  Node* sum = ef.make_temporal_expression(
      ef.make_point_interval(ef.make_start_anchor()),
      ef.make_assign(y, ef.make_plus({y, y, ef.make_integer_constant(
                                                  integer(1))})));
  std::vector<std::shared_ptr<model::FluentImpl>> f;
  for (const auto& [n, x] : p->fluents()) f.push_back(x);
  std::vector<Node*> e(p->expressions().begin(), p->expressions().end());
  e.push_back(sum);
  // The statements are moved to a problem without actions or constants, so the result depends on
  // the treatment of problem statements alone.
  auto q = env.model_factory()->make_problem_instance({}, f, {}, {}, {}, e,
                                                      {}, {});
  // With no replacements given, the walk changes only the shape of nodes. It serves as the
  // reference for what the Grounder should return.
  model::FunApplySubstituter walk(env, false, nullptr, nullptr);
  std::set<Node*> expected;
  for (Node* s : q->expressions()) expected.insert(walk(s));
  auto out = Grounder(q, false, true).output_problem();
  std::set<Node*> got(out->expressions().begin(), out->expressions().end());
  EXPECT_EQ(got, expected);
  // The two plain statements remain the very nodes they were. The sum comes back as ((y + y) + 1),
  // a different node, so the total is still three but the original is not among them.
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(got.count(sum), 0u);
  for (Node* s : p->expressions()) EXPECT_EQ(got.count(s), 1u) << text(s);
}

TEST_F(Grounding, ActionsOverSupertypesAndEitherTypesGround) {
  // An instance counts for its own type and for the supertypes: drive ranges over t1, c1, c2 and
  // v, giving four actions, and load over t1 only. A single combination still gets a number,
  // load_0.
  auto p = anml(
      "type Vehicle; type Truck < Vehicle; type Car < Vehicle;\n"
      "instance Truck t1; instance Car c1, c2; instance Vehicle v;\n"
      "action drive(Vehicle x) {};\n"
      "action load(Truck x) {};\n");
  auto out = Grounder(p, false, true).output_problem();
  std::vector<std::string> got;
  for (const auto& [name, a] : out->actions()) got.push_back(name);
  EXPECT_EQ(got, (std::vector<std::string>{"drive_0", "drive_1", "drive_2",
                                           "drive_3", "load_0"}));
}

TEST_F(Grounding, CostsAndMetrics) {
  // c has a value for r1 but none for r2, and the cost of b is a sum, so the test covers a missing
  // cost, a looked-up cost and a computed one.
  auto p = anml(
      ":: (\"metric\", \"minimize-action-cost\", 1);\n"
      "type R; instance R r1, r2;\n"
      "constant integer c(R r);\n"
      "c(r1) := 3;\n"
      "action a(R r) :: (\"cost\", c(r)) {};\n"
      "action b() :: (\"cost\", 2 + 5) {};\n"
      ":: (\"metric\", \"minimize-makespan\");\n");
  auto out = Grounder(p, false, true).output_problem();
  ASSERT_EQ(out->metrics().size(), 2u);
  // The metric that does not mention actions is passed on as the same object. The cost metric
  // needs new content, because its map is keyed by action objects and must now name the ground
  // ones.
  EXPECT_EQ(out->metrics()[0], p->metrics()[0]);
  // The check has to stop the test here, since the static_cast below is valid only for this kind
  // of metric.
  ASSERT_EQ(out->metrics()[1]->kind, model::MINIMIZE_ACTION_COST);
  const auto& costs =
      static_cast<model::MinimizeActionCost&>(*out->metrics()[1]).costs;
  // a(r2) has no cost value: the combination is dropped with its action.
  EXPECT_EQ(out->actions().size(), 2u);
  EXPECT_EQ(costs.size(), 2u);
  EXPECT_EQ(costs.at(out->actions().at("a_0")),
            ef.make_integer_constant(integer(3)));
  // b has no parameters, so it keeps its name without a number, and 2 + 5 is folded into 7.
  EXPECT_EQ(costs.at(out->actions().at("b")),
            ef.make_integer_constant(integer(7)));
}

TEST_F(Grounding, Errors) {
  auto simple = anml(
      "type R; instance R r1;\n"
      "action a(R r) {};\n");
  auto flat_needed = anml("type T with { fluent boolean f; };");
  // A float parameter has no finite list of values, so k cannot be split into ground constants,
  // even though one value is given.
  auto open_constant = anml("constant integer k(float x); k(1.5) := 1;");
  // Of k(0), k(1) and k(2) only the middle one has a value, which is an error for as long as the
  // "pddl" option is off.
  auto partial = anml("constant integer k(integer [0, 2] i); k(1) := 1;");
  // The metric lists no costs. Used twice it triggers the error about multiple metrics; used once
  // it gets past that check and fails because action a has no entry.
  auto cost = std::make_shared<model::MinimizeActionCost>();
  const struct {
    Problem problem;
    bool ground_fluents;
    std::string error;
  } cases[] = {
      {flat_needed, false,
       "InternalError: The grounding phase can be only applied to flattened "
       "models!"},
      {with_metrics(simple, {cost, cost}), false,
       "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
      {with_metrics(simple, {cost}), false,
       "InternalError: The following action does not have a cost: a"},
      {open_constant, true,
       "InternalError: Ground all not supported for Constant with infinite "
       "formal parameters!"},
      {partial, true, "InternalError: Constants values are not fully defined!"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_text([&] {
                // Construction and output_problem() run in the same call, so the test does not
                // depend on which of the two raises the error.
                Grounder(c.problem, c.ground_fluents, true).output_problem();
              }),
              c.error);
  // With "pddl" the missing values become ground constants without value.
  env.configuration().set_value("pddl", true);
  auto out = Grounder(partial, true, true).output_problem();
  ASSERT_EQ(out->constants().size(), 3u);
  EXPECT_EQ(out->constants().at("k_0")->value()->assignment({}), nullptr);

  // Simulated effects cannot be grounded with the fluents.
  auto effect = std::make_shared<model::SimulatedEffectImpl>(
      model::SimulatedEffectImpl{ef.make_start_anchor(), {}, {}});
  auto a = env.model_factory()->make_action("s", {}, false, {}, {}, {effect});
  auto with_effect = env.model_factory()->make_problem_instance({a}, {}, {}, {},
                                                                {}, {}, {}, {});
  EXPECT_EQ(
      error_text([&] { Grounder(with_effect, true, true).output_problem(); }),
      "InternalError: Grounding on fluents cannot be applied to problem "
      "with simulated effects");
}

TEST_F(Grounding, SimulatedEffectsSeeTheCombinationsValues) {
  auto p = anml("type R; instance R r1, r2; fluent boolean f(R r);");
  auto& mf = *env.model_factory();
  auto r = std::make_shared<model::ParameterImpl>("r", p->user_types().at("R"));
  // Filled by the effect's function below, so the test can see which parameter values reach it
  // through the ground action.
  std::vector<Node*> seen;
  auto effect =
      std::make_shared<model::SimulatedEffectImpl>(model::SimulatedEffectImpl{
          ef.make_end_anchor(),
          {ef.make_fluent_reference(p->fluents().at("f"),
                                    {ef.make_parameter_reference(r)})},
          [&](const SearchState*, const std::unordered_map<Node*, std::size_t>&,
              const std::vector<Node*>& values) {
            seen = values;
            return std::vector<Node*>{ef.make_boolean_constant(true)};
          }});
  auto a = mf.make_action("a", {}, false, {r}, {}, {effect});
  std::vector<std::shared_ptr<model::InstanceImpl>> instances;
  for (const auto& [n, i] : p->instances()) instances.push_back(i);
  // The problem is assembled by hand to hold the action with the effect, reusing the parsed type,
  // fluent and instances so that r ranges over r1 and r2.
  auto q = mf.make_problem_instance({a}, {p->fluents().at("f")}, {}, instances,
                                    {p->user_types().at("R")}, {}, {}, {});
  auto out = Grounder(q, false, true).output_problem();
  // a_1 is the second combination, r = r2. The effect's fluent becomes f(r2) and still refers to
  // the lifted f, because fluents are not grounded here.
  const auto& ground = out->actions().at("a_1")->simulated_effects();
  ASSERT_EQ(ground.size(), 1u);
  EXPECT_EQ(ground[0]->fluents[0],
            ef.make_fluent_reference(p->fluents().at("f"), {obj(p, "r2")}));
  // The ground function is called with a value of false, yet the original function receives {r2}:
  // the wrapper supplies the values of the combination in the lifted action's parameter order.
  ground[0]->function(nullptr, {}, {ef.make_boolean_constant(false)});
  EXPECT_EQ(seen, (std::vector<Node*>{obj(p, "r2")}));
}

TEST_F(Grounding, PlansMapBackAndForward) {
  // The open parameter x stands between the two finite ones, so mapping back has to insert values
  // at the right positions and cannot simply append them.
  auto p = anml(
      "type R; instance R r1, r2;\n"
      "fluent boolean at(R r);\n"
      "action go(R a, float x, R b) { duration := 2; };\n"
      "action wait() {};\n");
  Grounder grounder(p, true, true);
  auto out = grounder.output_problem();
  auto go = p->actions().at("go");
  // The pairs (a, b) run (r1, r1), (r2, r1), (r1, r2), which makes the last of these go_2.
  auto go2 = out->actions().at("go_2");  // (r1, r2)
  Node* x = ef.make_rational_constant(rational(1) / rational(2));
  // at has become the parameterless fluents at_0 and at_1, and at_1 stands for at(r2).
  Node* at_r2 = ef.make_fluent_reference(out->fluents().at("at_1"), {});

  auto tt = std::make_shared<TimeTriggeredPlan>(env);
  tt->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(0), go2, std::vector<Node*>{x}, rational(2),
      ef.make_and({ef.make_equals(at_r2, ef.make_boolean_constant(true))}),
      nullptr));
  tt->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(0), out->actions().at("wait"), std::vector<Node*>{}, nullptr,
      nullptr));
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(grounder.map_back(tt));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->steps.at(rational(0)).size(), 2u);
  const auto& s = *back->steps.at(rational(0))[0];
  EXPECT_EQ(s.action, go);
  // The stored values r1 and r2 are merged around the step's own x, restoring the order a, x, b.
  EXPECT_EQ(s.parameters, (std::vector<Node*>{obj(p, "r1"), x, obj(p, "r2")}));
  EXPECT_TRUE(s.has_duration);
  // The post-condition is translated as well: the ground fluent at_1 is written as at(r2) again.
  EXPECT_EQ(text(s.post_condition), "((at(r2) == true))");
  // The step of wait was created without a duration and must not gain one on the way back.
  EXPECT_FALSE(back->steps.at(rational(0))[1]->has_duration);
  auto forward = grounder.map_forward(back);
  const auto& f = *forward->steps.at(rational(0))[0];
  EXPECT_EQ(f.action, go2);
  // Going forward, r1 and r2 select go_2 and are removed, so only x is left. The post-condition is
  // not carried over.
  EXPECT_EQ(f.parameters, std::vector<Node*>{x});
  EXPECT_EQ(f.post_condition, nullptr);

  // Steps: back merges, forward needs all parameters finite.
  auto [i, lifted, values] = grounder.map_back(nullptr, go2, {x});
  EXPECT_EQ(values, (std::vector<Node*>{obj(p, "r1"), x, obj(p, "r2")}));
  // An action without parameters meets the condition trivially. The result is a list, here with a
  // single step.
  auto wait = grounder.map_forward(nullptr, p->actions().at("wait"), {});
  ASSERT_EQ(wait.size(), 1u);
  EXPECT_EQ(std::get<1>(wait[0]), out->actions().at("wait"));

  // Partial-order plans are renumbered, precedences kept.
  auto pot = std::make_shared<POTPlan>(env);
  auto first =
      pot->add_step(rational(0), go2, {x}, rational(2), nullptr, nullptr);
  auto second = pot->add_step(rational(1), out->actions().at("go_0"), {x},
                              rational(2), nullptr, nullptr);
  // The first argument is the step that comes before: after mapping back, the step from go_2 has
  // one predecessor and the one from go_0 has none.
  pot->add_precedence(second, first);
  auto pot_back = std::dynamic_pointer_cast<POTPlan>(grounder.map_back(pot));
  ASSERT_NE(pot_back, nullptr);
  ASSERT_EQ(pot_back->steps.size(), 2u);
  for (const auto& step : pot_back->steps) {
    EXPECT_EQ(step->action, go);
    // Steps are told apart by their last value, r2 for go_2 and r1 for go_0, so the check does not
    // rely on the order of iteration.
    const bool is_first = step->parameters.back() == obj(p, "r2");
    EXPECT_EQ(pot_back->predecessors(step).size(), is_first ? 1u : 0u);
    // The new numbers follow the old ones, whatever the steps' addresses.
    EXPECT_EQ(step->id, is_first ? 1u : 2u);
  }

  const struct {
    std::function<void()> call;
    std::string error;
  } errors[] = {
      {[&] { grounder.map_back(std::shared_ptr<Plan>()); },
       "InternalError: Unknown plan kind to be converted by grounder"},
      {[&] {
         // The step uses the lifted go where a ground action is expected, and only ground actions
         // are keys of the table.
         auto bad = std::make_shared<TimeTriggeredPlan>(env);
         bad->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
             rational(0), go, std::vector<Node*>{}, nullptr, nullptr));
         grounder.map_back(bad);
       },
       "InternalError: Found an action that is unknown to the grounder!"},
      {[&] { grounder.map_back(nullptr, go, {}); },
       "InternalError: Found an action that is unknown to the transformer!"},
      {[&] { grounder.map_back(nullptr, go2, {}); },
       "InternalError: Missing parameters initialization in grounder "
       "map-back!"},
      {[&] {
         // All three values are present, but mapping a single step forward is refused because x is
         // a float; the whole-plan overload accepted the same action above.
         grounder.map_forward(nullptr, go, {obj(p, "r1"), x, obj(p, "r2")});
       },
       "InternalError: Grounder map forward works only with action with only "
       "finite parameters!"},
      {[&] {
         // Going forward, a step must give a value for each lifted parameter. One value is given
         // for the three of go, so the count is reported.
         auto bad = std::make_shared<TimeTriggeredPlan>(env);
         bad->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
             rational(0), go, std::vector<Node*>{x}, nullptr, nullptr));
         grounder.map_forward(bad);
       },
       "InternalError: Wrong number of parameter values for action go: 1 "
       "given, 3 expected"},
  };
  for (const auto& e : errors) EXPECT_EQ(error_text(e.call), e.error);
}

}  // namespace
}  // namespace vesko::testing
