/*
 * Compiles small ANML actions and checks that reads nested in fluent arguments, and reads assigned
 * to Boolean fluents, move into new action parameters tied to the read by an equality condition.
 * The fixture parses a text, runs the compiler and hands back the rewritten action, from whose
 * parameters the tests build the expected nodes. Comparison is by node pointer, so it relies on
 * equal expressions being one shared node. The last test covers refused input and the mapping of
 * plan steps, which uses the compiler object left by the latest compile.
 */
#include "planner/compilers/free_var_params_compiler.h"

#include <gtest/gtest.h>

#include <set>

#include "planner/model/action.h"
#include "planner/model/parameter.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_test_support.h"

namespace vesko::model {
namespace {

// g and h both take and give a T, so reads of them can nest inside each other and inside p and q.
// Tests append their action, and extra fluents if needed, to this text.
const char kDeclarations[] =
    "type T; instance T a, b;\n"
    "fluent T g(T y); fluent T h(T y); fluent boolean p(T y);\n"
    "fluent boolean q(T y); fluent integer [0, 5] m(T y); fluent integer k;\n";

class FreeVarParamsTest : public ProblemTest {
 protected:
  // Each call parses a new problem into input_ and replaces compiler_, so actions from an earlier
  // call no longer match either of them. Taking the first action is enough because the texts
  // passed here declare just one.
  std::shared_ptr<ActionImpl> compile(const std::string& action) {
    parse(kDeclarations + action);
    compiler_ = std::make_shared<FreeVarParamsCompiler>(input_);
    compiler_->do_computation();
    return compiler_->output_problem()->actions().begin()->second;
  }
  Node* pr(const std::shared_ptr<ActionImpl>& a, std::size_t k) {
    return f_.make_parameter_reference(a->parameters().at(k));
  }
  std::set<Node*> expressions(const std::shared_ptr<ActionImpl>& a) {
    return {a->expressions().begin(), a->expressions().end()};
  }
  std::vector<std::string> names(const std::shared_ptr<ActionImpl>& a) {
    std::vector<std::string> r;
    for (const auto& p : a->parameters()) r.push_back(p->name());
    return r;
  }
  std::shared_ptr<FreeVarParamsCompiler> compiler_;
};

// The outer read g(...) gets _p0 and the inner read h(x) gets _p1. The conditions chain them back
// together: h(x) == _p1, g(_p1) == _p0 and p(_p0), all at the start like the condition they
// replace.
TEST_F(FreeVarParamsTest, NestedReadsBecomeParametersDeepestFirst) {
  auto act = compile("action act(T x) { [start] p(g(h(x))); };");
  EXPECT_EQ(names(act), (std::vector<std::string>{"x", "_p0", "_p1"}));
  EXPECT_EQ(act->parameters()[1]->type(), input_->user_types().at("T"));
  Node *x = pr(act, 0), *p0 = pr(act, 1), *p1 = pr(act, 2);
  EXPECT_EQ(expressions(act),
            (std::set<Node*>{at_start(fluent("p", {p0})),
                             at_start(f_.make_equals(fluent("g", {p1}), p0)),
                             at_start(f_.make_equals(fluent("h", {x}), p1))}));
}

TEST_F(FreeVarParamsTest, RewritesEachShapeOfRead) {
  struct Case {
    // A function rather than a ready set, because the expected nodes refer to parameters that
    // exist only once the action has been compiled.
    std::string action;
    // Builds the expected expressions from the compiled action.
    std::function<std::set<Node*>(const std::shared_ptr<ActionImpl>&)> expected;
  };
  const Case cases[] = {
      // A Boolean assignment reads its value through a parameter.
      {"action act(T x, T y) { [end] p(x) := q(y); };",
       [&](auto& a) {
         // Indices 0 and 1 are x and y, so the added parameter is at index 2. It becomes the
         // assigned value, and q(y) == parameter holds at the same time point as the assignment.
         return std::set<Node*>{
             at_end(f_.make_assign(fluent("p", {pr(a, 0)}), pr(a, 2))),
             at_end(f_.make_equals(fluent("q", {pr(a, 1)}), pr(a, 2)))};
       }},
      // Two intervals give two parameters; an untimed condition is
      // rewritten in place with its condition at the start.
      {"action act(T x) { duration := 1; [end] p(g(x)); p(g(x)); };",
       [&](auto& a) {
         std::set<Node*> r;
         // The test does not fix which interval gets the first new parameter. The one whose
         // equality stands at the end must carry the [end] condition, and the other the untimed
         // one.
         for (std::size_t k = 1; k <= 2; ++k) {
           Node* v = pr(a, k);
           Node* eq = f_.make_equals(fluent("g", {pr(a, 0)}), v);
           if (a->expressions().count(at_end(eq))) {
             r.insert(at_end(fluent("p", {v})));
             r.insert(at_end(eq));
           } else {
             r.insert(fluent("p", {v}));
             r.insert(at_start(eq));
           }
         }
         r.insert(f_.make_assign(f_.make_duration_anchor(),
                                 f_.make_integer_constant(1)));
         return r;
       }},
      // The written fluent keeps its place as target of an assignment and
      // of an increase; only its reads change.
      {"action act(T x) { [end] p(h(x)); [end] h(x) := g(h(x));"
       " [end] k := 3; };",
       [&](auto& a) {
         // Both reads of h(x) are in [end], so they share the single parameter v. The assigned
         // value g(h(x)) becomes g(v) and stays a read, since h is not Boolean.
         Node* hx = fluent("h", {pr(a, 0)});
         Node* v = pr(a, 1);
         return std::set<Node*>{
             at_end(fluent("p", {v})), at_end(f_.make_equals(hx, v)),
             at_end(f_.make_assign(hx, fluent("g", {v}))),
             at_end(f_.make_assign(fluent("k"), f_.make_integer_constant(3)))};
       }},
      {"action act(T x) { [end] p(h(x)); [end] m(h(x)) :+= m(x); };",
       [&](auto& a) {
         // The target m(h(x)) keeps its own fluent, but its argument is a read and turns into v.
         // The amount m(x) is not nested in another fluent here and stays.
         Node* v = pr(a, 1);
         return std::set<Node*>{
             at_end(fluent("p", {v})),
             at_end(f_.make_equals(fluent("h", {pr(a, 0)}), v)),
             at_end(
                 f_.make_increase(fluent("m", {v}), fluent("m", {pr(a, 0)})))};
       }},
  };
  for (const Case& c : cases) {
    auto act = compile(c.action);
    EXPECT_EQ(expressions(act), c.expected(act)) << c.action;
  }
  // An increase keeps its target when that target is the replaced read.
  auto inc = compile(
      "fluent boolean r(integer [0, 1] v); fluent integer [0, 1] c(T y);\n"
      "action act(T x) { [end] r(c(x)); [end] c(x) :+= c(x); };");
  // r(c(x)) makes c(x) a replaced read, so c(x) :+= c(x) becomes c(x) :+= v: one node stands on
  // both sides and only the right one changes.
  Node* cx = fluent("c", {pr(inc, 0)});
  EXPECT_TRUE(
      inc->expressions().count(at_end(f_.make_increase(cx, pr(inc, 1)))));
  // A numeric assignment reads nothing through parameters.
  auto same = compile("action act(T x, T y) { [end] m(x) := m(y); };");
  EXPECT_EQ(same, input_->actions().at("act"));
  EXPECT_EQ(compiler_->output_problem(), input_);
  // Without a nested or an assigned read, nothing is walked and the
  // problem is the input itself.
  auto plain = compile(
      "action act(T x) { [start] p(x); [end] q(x) := true;"
      " [end] m(x) :+= 1; [end] not p(x); };");
  EXPECT_EQ(plain, input_->actions().at("act"));
  EXPECT_EQ(compiler_->output_problem(), input_);
}

TEST_F(FreeVarParamsTest, RefusesAndMapsBack) {
  // The action already has a parameter with the name the compiler would generate. Only the error
  // kind at the start of the message is compared.
  EXPECT_EQ(error_text([&] {
              compile("action act(T _p0) { p(g(_p0)); };");
            }).substr(0, 18),
            "RedefinitionError:");
  parse(std::string(kDeclarations) +
        "action act() :: (\"cost\", 1) {};\n"
        ":: (\"metric\", \"minimize-action-cost\", 1);\n");
  EXPECT_EQ(error_text([&] {
              std::make_shared<FreeVarParamsCompiler>(input_)->do_computation();
            }),
            "InternalError: The free var params compiler does not support "
            "metrics");

  // Parses afresh after the problem with metrics, so that input_ and compiler_ describe the same
  // problem again for the mapping checks below.
  auto act = compile("action act(T x) { duration := 2; [start] p(g(x)); };");
  auto plan = std::make_shared<TimeTriggeredPlan>(env_);
  // The step gives x = a and the added parameter = b. Mapping back drops the second value, leaving
  // {a}, and keeps the time and the duration.
  plan->steps[rational(1)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(1), act, std::vector<Node*>{inst("a"), inst("b")}, rational(2),
      nullptr, nullptr));
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler_->map_back(plan));
  ASSERT_NE(back, nullptr);
  const auto& step = *back->steps.at(rational(1))[0];
  EXPECT_EQ(step.action, input_->actions().at("act"));
  EXPECT_EQ(step.parameters, std::vector<Node*>{inst("a")});
  EXPECT_EQ(step.duration, rational(2));

  auto pot = std::make_shared<POTPlan>(env_);
  // The step carries no values although the compiled action takes two parameters.
  pot->add_step(0, act, {}, 2, nullptr, nullptr);
  EXPECT_EQ(error_text([&] { compiler_->map_back(pot); }).substr(0, 25),
            "InternalError: A step of ");
  EXPECT_EQ(
      error_text([&] {
        // Steps are mapped back from compiled actions; the input's action is a different object
        // here because p(g(x)) was rewritten.
        compiler_->map_back(nullptr, input_->actions().at("act"), {});
      }),
      "InternalError: Found an action that is unknown to the transformer!");
  EXPECT_EQ(error_text([&] { compiler_->map_forward(plan); }),
            "InternalError: Not supported!");
  EXPECT_EQ(error_text([&] { compiler_->map_forward(nullptr, act, {}); }),
            "InternalError: Not supported!");
}

}  // namespace
}  // namespace vesko::model
