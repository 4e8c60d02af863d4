/*
 * Checks the compiler that turns contains statements into plain fluents and auxiliary actions. The
 * first test looks at the compiled problem piece by piece; the second builds plans over the
 * compiled actions and maps them back, expecting the auxiliary steps and the goal assignments to
 * vanish. compile() sets input_ and compiler_, which the other helpers read, so it has to run
 * first.
 */
#include "planner/compilers/contains_compiler.h"

#include <gtest/gtest.h>

#include "planner/model/action.h"
#include "planner/model/fluent.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_test_support.h"

namespace vesko::model {
namespace {

class ContainsCompilerTest : public ProblemTest {
 protected:
  std::shared_ptr<ProblemInstanceImpl> compile(const std::string& text) {
    parse(
        "fluent boolean p; fluent boolean q; fluent integer f;\n"
        "action x() {}; action y() {};\n" +
        text);
    compiler_ = std::make_shared<ContainsCompiler>(input_);
    compiler_->do_computation();
    return compiler_->output_problem();
  }
  Node* out_fluent(const std::string& name) {
    return f_.make_fluent_reference(
        compiler_->output_problem()->fluents().at(name), {});
  }
  bool has(Node* e) {
    // Looks for the node itself, so the expected expression must be built just as the compiler
    // builds it, through the same factory.
    return compiler_->output_problem()->expressions().count(e);
  }
  Node* at(Node* t, Node* body) {
    return f_.make_temporal_expression(f_.make_point_interval(t), body);
  }
  Node* num(long v) { return f_.make_integer_constant(v); }
  std::shared_ptr<ContainsCompiler> compiler_;
};

TEST_F(ContainsCompilerTest, CompilesWindowsIntoFluentsAndActions) {
  auto out = compile(
      "[start + 0, 10] contains c1: p;\n"
      "[2, 8] contains [3] c2: q;\n"
      "start(c1) < start(c2);\n"
      "(start(c1), end) p;\n"
      "[5, start(c2)) q;\n"
      "[start(c1)] q;\n");
  std::vector<std::string> names;
  for (const auto& [name, fl] : out->fluents()) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "__contains_active_0", "__contains_active_1",
                "__contains_goal_0", "__contains_goal_1", "f", "p", "q"}));
  Node *a0 = out_fluent("__contains_active_0"),
       *g0 = out_fluent("__contains_goal_0");
  Node *a1 = out_fluent("__contains_active_1"),
       *g1 = out_fluent("__contains_goal_1");
  Node* start = f_.make_start_anchor();
  Node* end = f_.make_end_anchor();
  Node* yes = f_.make_boolean_constant(true);
  Node* no = f_.make_boolean_constant(false);
  // The bound is kept as written: start + 0 is a node of its own and not the plain start anchor.
  Node* start0 = f_.make_plus(start, num(0));
  // A window opening at the start is not closed there as well.
  EXPECT_TRUE(has(at(start0, f_.make_assign(a0, yes))));
  EXPECT_TRUE(has(at(num(10), f_.make_assign(a0, no))));
  EXPECT_FALSE(has(at(start, f_.make_assign(a0, no))));
  // The window of c2 opens at 2, after the start, so its active fluent also needs the value false
  // at the start.
  EXPECT_TRUE(has(at(num(2), f_.make_assign(a1, yes))));
  EXPECT_TRUE(has(at(start, f_.make_assign(a1, no))));
  EXPECT_TRUE(has(at(end, g0)));
  EXPECT_TRUE(has(at(start, f_.make_assign(g1, no))));
  // Label-bounded statements become closed, whatever their own openness.
  EXPECT_TRUE(has(
      f_.make_temporal_expression(f_.make_closed_interval(start, end),
                                  f_.make_or({f_.make_not(g0), fluent("p")}))));
  // A label as the right bound becomes a disjunction with the goal itself, so q is needed from 5
  // on only while the goal of c2 is false. As the left bound, above, it becomes the negated goal.
  EXPECT_TRUE(has(f_.make_temporal_expression(
      f_.make_closed_interval(num(5), end), f_.make_or({g1, fluent("q")}))));
  EXPECT_TRUE(has(at(f_.make_label_reference("c1"), fluent("q"))));

  auto second = out->actions().at("__contains_action_1");
  // Gathers what the action for c2 needs at its start: its window is active, its goal is still
  // open, its condition q holds, and g0 holds because c1 is ordered before c2.
  EXPECT_TRUE(second->expressions().count(
      at(start, f_.make_and({a1, f_.make_not(g1), fluent("q"), g0}))));
  EXPECT_TRUE(second->expressions().count(
      f_.make_assign(f_.make_duration_anchor(), num(1))));
  // An action that has no part in the contains statements is passed on as the same object.
  EXPECT_EQ(out->actions().at("x"), input_->actions().at("x"));
  ASSERT_EQ(out->labels_orderings().size(), 1u);
  EXPECT_EQ(*out->labels_orderings().begin(), std::make_pair(g0, g1));

  EXPECT_EQ(
      error_text([&] { compile("(start(nope), end) p;"); }),
      "InternalError: Found a reference to an unknown contains label: nope");
}

TEST_F(ContainsCompilerTest, MapsPlansBackWithoutAuxiliarySteps) {
  auto out = compile("[all] contains c1: p;\n");
  auto x = out->actions().at("x");
  auto y = out->actions().at("y");
  auto c = out->actions().at("__contains_action_0");
  Node* g0 = out_fluent("__contains_goal_0");
  Node* f5 = f_.make_assign(fluent("f"), num(5));
  auto tt = std::make_shared<TimeTriggeredPlan>(env_);
  // The post-condition mixes a goal assignment with one on f; mapping back keeps just the second,
  // still wrapped in a conjunction.
  tt->steps[0].push_back(std::make_shared<TimeTriggeredStep>(
      0, x, std::vector<Node*>{},
      f_.make_and(f_.make_assign(g0, f_.make_boolean_constant(true)), f5),
      nullptr));
  // The step of the auxiliary action is dropped as a whole, so time 1 is missing from the result
  // and two of the three steps stay.
  tt->steps[1].push_back(std::make_shared<TimeTriggeredStep>(
      1, c, std::vector<Node*>{}, 1, nullptr, nullptr));
  tt->steps[3].push_back(std::make_shared<TimeTriggeredStep>(
      3, y, std::vector<Node*>{}, nullptr, nullptr));
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler_->map_back(tt));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ(back->steps.at(0)[0]->post_condition, f_.make_and({f5}));
  // Step y was built without a duration argument, yet the mapped step is expected to have one.
  EXPECT_TRUE(back->steps.at(3)[0]->has_duration);
  EXPECT_FALSE(back->steps.count(1));
  // When the goal assignment is all there is, an empty conjunction remains rather than a null
  // pointer.
  tt->steps[0][0]->post_condition =
      f_.make_assign(g0, f_.make_boolean_constant(true));
  back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler_->map_back(tt));
  EXPECT_EQ(back->steps.at(0)[0]->post_condition,
            f_.make_and(std::vector<Node*>{}));

  // x before c before y: the order of x and y survives the dropped step,
  // also through a chain of two contains steps.
  auto pot = std::make_shared<POTPlan>(env_);
  auto sx = pot->add_step(0, x, {}, 0, nullptr, nullptr);
  auto sc1 = pot->add_step(0, c, {}, 1, nullptr, nullptr);
  auto sc2 = pot->add_step(0, c, {}, 1, nullptr, nullptr);
  auto sy = pot->add_step(0, y, {}, 0, nullptr, nullptr);
  pot->add_precedence(sx, sc1);
  pot->add_precedence(sc1, sc2);
  pot->add_precedence(sc2, sy);
  auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler_->map_back(pot));
  ASSERT_NE(pot_back, nullptr);
  ASSERT_EQ(pot_back->size(), 2u);
  for (const auto& s : pot_back->steps) {
    const auto& before = pot_back->predecessors(s);
    if (s->action == y) {
      // Only x is left before y, found by following the precedences through both dropped steps.
      ASSERT_EQ(before.size(), 1u);
      EXPECT_EQ((*before.begin())->action, x);
    } else {
      EXPECT_TRUE(before.empty());
    }
  }

  EXPECT_EQ(error_text([&] { compiler_->map_forward(tt); }),
            "InternalError: Not supported!");
  EXPECT_EQ(error_text([&] { compiler_->map_back(nullptr, x, {}); }),
            "InternalError: Not implemented yet!");
  EXPECT_EQ(error_text([&] { compiler_->map_forward(nullptr, x, {}); }),
            "InternalError: Not implemented yet!");
  EXPECT_EQ(
      error_text([&] { compiler_->map_back(std::shared_ptr<Plan>()); }),
      "InternalError: Unknown plan kind to be converted by the transformer");
}

}  // namespace
}  // namespace vesko::model
