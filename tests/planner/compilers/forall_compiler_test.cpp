/*
 * Checks the compiler that replaces a forall with copies of its body, one for each combination of
 * parameter values. Two tests expand single expressions against the small problem parsed by the
 * fixture and compare the resulting nodes in order. The last one compiles a whole problem, then
 * sends plans to the output problem with map_forward and back with map_back, using one compiler
 * object for both directions.
 */
#include "planner/compilers/forall_compiler.h"

#include <gtest/gtest.h>

#include "planner/model/action.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_test_support.h"

namespace vesko::model {
namespace {

// The constructor parses a chain of types with an instance at the top (a of T) and one at the
// bottom (c of V) but none declared directly in U, so finding c through U shows that derived types
// are searched.
class ForallCompilerTest : public ProblemTest {
 protected:
  ForallCompilerTest() {
    parse(
        "type T; type U < T; type V < U; instance T a; instance V c;\n"
        "fluent boolean f(T x); fluent integer n;\n");
  }
  std::shared_ptr<ParameterImpl> param(const std::string& name,
                                       std::shared_ptr<TypeBase> type) {
    auto p = std::make_shared<ParameterImpl>(name, type);
    // A type made inline in a call has no other owner in the test; holding it here keeps it alive
    // as long as the fixture.
    keep_.push_back(type);
    return p;
  }
  Node* pref(const std::shared_ptr<ParameterImpl>& p) {
    return f_.make_parameter_reference(p);
  }
  std::vector<Node*> expand(Node* e) {
    // A new compiler for each call means that no state passes from one expansion to the next. The
    // instances of user types come from input_.
    return std::make_shared<ForallCompiler>(input_)->expand_forall(e);
  }
  ModelFactory& mf_ = *env_.model_factory();
  std::vector<std::shared_ptr<TypeBase>> keep_;
};

TEST_F(ForallCompilerTest, ExpandsOverEachKindOfDomain) {
  auto x_t = param("x", input_->user_types().at("T"));
  auto x_u = param("x", input_->user_types().at("U"));
  auto b = param("b", mf_.make_boolean_type());
  auto k = param("k", mf_.make_integer_type(2, 4));
  // The lower bound 4 exceeds the upper bound 3, so the domain has no values and the forall
  // expands to nothing.
  auto empty = param("k", mf_.make_integer_type(4, 3));
  // Equal bounds leave a single value, which makes this rational range finite.
  auto one = param("q", mf_.make_rational_type(rational(1), rational(1)));
  Node* n = fluent("n");
  // The body compares n even with instances and booleans. That is enough here, since the test
  // looks at which values are substituted and not at the meaning of the result.
  auto eq = [&](Node* v) { return f_.make_equals(n, v); };
  auto i = [&](long v) { return f_.make_integer_constant(v); };
  struct Case {
    std::shared_ptr<ParameterImpl> p;
    std::vector<Node*> expected;
  };
  // Order counts because vectors are compared: true comes before false, and integers ascend.
  const Case cases[] = {
      // Subtypes count, transitively: c is a V, V < U < T.
      {x_t, {eq(inst("a")), eq(inst("c"))}},
      {x_u, {eq(inst("c"))}},
      {b,
       {eq(f_.make_boolean_constant(true)),
        eq(f_.make_boolean_constant(false))}},
      {k, {eq(i(2)), eq(i(3)), eq(i(4))}},
      {empty, {}},
      {one, {eq(f_.make_rational_constant(rational(1)))}},
  };
  for (const Case& c : cases) {
    Node* forall = f_.make_forall({c.p}, {eq(pref(c.p))});
    EXPECT_EQ(expand(forall), c.expected) << print(forall);
  }
  // A rational range is not a finite domain: refused, not cut to one value.
  auto range = param("r", mf_.make_rational_type(rational(0), rational(10)));
  EXPECT_EQ(
      error_text([&] { expand(f_.make_forall({range}, {eq(pref(range))})); }),
      "InternalError: Found an undefined finite-domain type");
}

TEST_F(ForallCompilerTest, FirstParameterVariesFastestUnderTheTiming) {
  auto x = param("x", mf_.make_integer_type(0, 1));
  auto y = param("y", mf_.make_boolean_type());
  Node* body1 = f_.make_equals(fluent("n"), pref(x));
  Node* body2 = fluent("f", {inst("a")});
  Node* body2_y = f_.make_equals(body2, pref(y));
  Node* forall = f_.make_forall({x, y}, {body1, body2_y});
  std::vector<Node*> expected;
  // With y in the outer loop, the combinations (x, y) are (0, true), (1, true), (0, false), (1,
  // false). Two bodies each give 8 expressions, all under [start]. The first body ignores y, so n
  // == 0 and n == 1 appear twice, and the expansion must keep these duplicates.
  for (bool yv : {true, false})
    for (long xv : {0, 1}) {
      expected.push_back(
          at_start(f_.make_equals(fluent("n"), f_.make_integer_constant(xv))));
      expected.push_back(
          at_start(f_.make_equals(body2, f_.make_boolean_constant(yv))));
    }
  EXPECT_EQ(expand(at_start(forall)), expected);
  // An untimed forall over timed bodies passes them as they are; a timed one
  // refuses a second timing.
  Node* timed = f_.make_forall({}, {at_end(body2)});
  // A forall without parameters has exactly one combination, the empty one, so its body comes out
  // once.
  EXPECT_EQ(expand(timed), std::vector<Node*>{at_end(body2)});
  EXPECT_EQ(error_text([&] { expand(at_start(timed)); }),
            "InternalError: The forall expression has a double interval "
            "definition: [start] and [end]");
}

TEST_F(ForallCompilerTest, CompilesProblemsAndMapsPlans) {
  parse(
      "type T; instance T a, b; fluent boolean f(T x); fluent boolean g;\n"
      "action go() :: (\"cost\", 3) {\n"
      "  duration := 2;\n"
      "  [start] forall(T x) { f(x); forall(T y) { f(y); }; };\n"
      "  [end] g := true;\n"
      "};\n"
      "action stay() {};\n"
      "forall(T x) { f(x) := false; };\n"
      ":: (\"metric\", \"minimize-action-cost\", 1);\n"
      ":: (\"metric\", \"minimize-makespan\");\n");
  auto c = std::make_shared<ForallCompiler>(input_);
  c->do_computation();
  auto out = c->output_problem();
  auto go = out->actions().at("go");
  EXPECT_EQ(go->parameters(), input_->actions().at("go")->parameters());
  EXPECT_TRUE(go->expressions().count(at_start(fluent("f", {inst("a")}))));
  EXPECT_TRUE(go->expressions().count(at_start(fluent("f", {inst("b")}))));
  // The five are the duration, [start] f(a), [start] f(b), the inner forall under [start], and the
  // [end] effect. The inner forall does not use x, so the copies for a and b are the same
  // expression and count once.
  EXPECT_EQ(go->expressions().size(), 5u);  // one nested forall stays
  // The top-level forall gives f(a) := false and f(b) := false.
  EXPECT_EQ(out->expressions().size(), 2u);
  ASSERT_EQ(out->metrics().size(), 2u);
  // The output lists the makespan metric before the action costs. The input order is not assumed,
  // so the index is chosen by looking at the kind of the first metric.
  EXPECT_EQ(
      out->metrics()[0],
      input_
          ->metrics()[input_->metrics()[0]->kind == MINIMIZE_MAKESPAN ? 0 : 1]);
  // The cost table must be keyed by the output problem's go; an entry left under the input action
  // would make at() throw.
  EXPECT_EQ(static_cast<MinimizeActionCost&>(*out->metrics()[1]).costs.at(go),
            f_.make_integer_constant(3));

  auto plan = std::make_shared<TimeTriggeredPlan>(env_);
  plan->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(0), input_->actions().at("go"), std::vector<Node*>{},
      rational(2), nullptr, nullptr));
  // The step for stay has no duration, and both mappings must preserve that absence instead of
  // turning it into a number.
  plan->steps[rational(1)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(1), input_->actions().at("stay"), std::vector<Node*>{}, nullptr,
      nullptr));
  auto forward = c->map_forward(plan);
  EXPECT_EQ(forward->steps.at(rational(0))[0]->action, go);
  EXPECT_FALSE(forward->steps.at(rational(1))[0]->has_duration);
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(c->map_back(forward));
  ASSERT_NE(back, nullptr);
  // The round trip must lead back to the input problem's actions with durations unchanged.
  for (const auto& [time, steps] : plan->steps) {
    EXPECT_EQ(back->steps.at(time)[0]->action, steps[0]->action);
    EXPECT_EQ(back->steps.at(time)[0]->duration, steps[0]->duration);
    EXPECT_EQ(back->steps.at(time)[0]->has_duration, steps[0]->has_duration);
  }

  auto pot = std::make_shared<POTPlan>(env_);
  auto s1 = pot->add_step(0, go, {}, 2, nullptr, nullptr);
  auto s2 =
      pot->add_step(1, out->actions().at("stay"), {}, 0, nullptr, nullptr);
  pot->add_precedence(s1, s2);
  auto pot_back = std::dynamic_pointer_cast<POTPlan>(c->map_back(pot));
  ASSERT_NE(pot_back, nullptr);
  // Only the step for stay has a predecessor, go, so the precedence must survive the replacement
  // of both actions.
  for (const auto& s : pot_back->steps)
    EXPECT_EQ(pot_back->predecessors(s).size(),
              s->action == input_->actions().at("stay") ? 1u : 0u);

  // Each direction knows the actions of its own source problem: plan holds input actions, which
  // map_back rejects, and forward holds output actions, which map_forward rejects.
  EXPECT_EQ(error_text([&] { c->map_back(plan); }),
            "InternalError: Found an action that is unknown to the compiler!");
  EXPECT_EQ(error_text([&] { c->map_forward(forward); }),
            "InternalError: Found an action that is unknown to the compiler!");
  EXPECT_EQ(error_text([&] { c->map_back(nullptr, go, {}); }),
            "InternalError: Not implemented yet!");
  EXPECT_EQ(error_text([&] { c->map_forward(nullptr, go, {}); }),
            "InternalError: Not implemented yet!");
  EXPECT_EQ(error_text([&] { c->map_back(std::shared_ptr<Plan>()); }),
            "InternalError: Unknown plan kind to be converted by the "
            "transformer");
}

}  // namespace
}  // namespace vesko::model
