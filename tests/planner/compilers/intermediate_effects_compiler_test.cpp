/*
 * Checks the splitting of durative actions at time points strictly inside them, and the
 * translation of plans over the pieces back to plans over whole actions. A cut yields a piece that
 * ends there (_s or an earlier _e), one that starts there (_e) and a short piece (_c) spanning the
 * cut, and Boolean flag fluents tie the three together. The tests parse a small problem, run
 * output_problem and compare names, expression texts or plan steps. In the plan test the pieces
 * are taken from the output problem, so it is built before map_back is called.
 */
#include "planner/compilers/intermediate_effects_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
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

using model::IntermediateEffectsCompiler;

class IntermediateEffects : public CompilerTest {
 protected:
  // Sorting makes the comparison independent of the order in which the scope stores its
  // expressions.
  std::vector<std::string> texts(const model::ExpressionScope& scope) {
    std::vector<std::string> out;
    for (Node* e : scope.expressions()) out.push_back(text(e));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> names(
      const std::shared_ptr<model::ProblemInstanceImpl>& p) {
    std::vector<std::string> out;
    for (const auto& [n, a] : p->actions()) out.push_back(n);
    return out;
  }
  // Half the length of a cut piece: drive_c below lasts 2 * 1/100 = 1/50.
  rational eps = rational(1) / rational(100);
};

TEST_F(IntermediateEffects, ActionsAreCutAtTheirTimePoints) {
  auto p = anml(
      "fluent boolean g; fluent integer x := 0;\n"
      "fluent boolean f_s;\n"
      "action drive() { duration := 10; [start + 2] x := 1; g;\n"
      "                 (start, end) g; [end] x := 3; };\n"
      "action load() { duration := 5; [start + 1, start + 4] g; };\n"
      "action stay() { duration := 1; [start] g; [end] x := 2; };\n");
  // drive is cut at 2, giving pieces of 2 and 10 - 2 = 8. load is cut at 1 and 4, giving pieces of
  // 1, 3 and 1 with two cut pieces between them. stay has nothing strictly between its start and
  // end and remains whole.
  IntermediateEffectsCompiler compiler(p, eps);
  auto out = compiler.output_problem();
  EXPECT_EQ(names(out), (std::vector<std::string>{
                            "drive_c", "drive_e", "drive_s", "load_c",
                            "load_c1", "load_e", "load_e1", "load_s", "stay"}));
  // Three cuts with three flags each make nine new names beside f_s, g and x. drive's cut uses
  // f_s1, f_c and f_e; the flags numbered 2 and 3 belong to load's two cuts.
  std::vector<std::string> fluents;
  for (const auto& [n, f] : out->fluents()) fluents.push_back(n);
  // f_s is taken: f_s1 first; a numbered name leaves the counter, so the
  // next clash draws the same number again.
  EXPECT_EQ(fluents, (std::vector<std::string>{"f_c", "f_c2", "f_c3", "f_e",
                                               "f_e2", "f_e3", "f_s", "f_s1",
                                               "f_s2", "f_s3", "g", "x"}));
  // The untimed condition goes to the first piece; the open whole-action
  // condition is required at the cut as well.
  EXPECT_EQ(
      texts(*out->actions().at("drive_s")),
      (std::vector<std::string>{"(all] g", "(duration := 2.0)",
                                "[end] (f_s1 := true)", "[end] f_c", "g"}));
  // The effect at start + 2 now falls on the start of this piece. Requiring f_c there means the
  // piece can begin only while the cut piece is running.
  EXPECT_EQ(texts(*out->actions().at("drive_e")),
            (std::vector<std::string>{"(duration := 8.0)", "[all) g",
                                      "[end] (x := 3)", "[start] (f_e := true)",
                                      "[start] (x := 1)", "[start] f_c"}));
  // The cut piece raises f_c when it starts and, at its end, requires that the piece before has
  // finished and the piece after has begun. Both must therefore happen within its 1/50 window. It
  // then lowers all three flags, so the action can be executed again.
  EXPECT_EQ(texts(*out->actions().at("drive_c")),
            (std::vector<std::string>{
                "(all) f_c", "(duration := 1/50)", "[end] (f_c := false)",
                "[end] (f_e := false)", "[end] (f_s1 := false)",
                "[end] (f_s1 and f_e)", "[start] (f_c := true)"}));
  // [start + 1, start + 4] with time points 1 and 4: only the middle piece.
  EXPECT_EQ(texts(*out->actions().at("load_e")),
            (std::vector<std::string>{
                "(duration := 3.0)", "[all] g", "[end] (f_s3 := true)",
                "[end] f_c3", "[start] (f_e2 := true)", "[start] f_c2"}));
  EXPECT_EQ(texts(*out->actions().at("stay")), texts(*p->actions().at("stay")));
  // Three flags per cut start false, beside the problem's own x := 0.
  EXPECT_EQ(texts(*out).size(), 10u);
}

// An increase at a time point happens once, at the start of the piece
// that starts there.
TEST_F(IntermediateEffects, IncreasesAtTimePointsHappenOnce) {
  // The count runs over all pieces, so a second copy left at the end of a_s would be noticed. The
  // test for a temporal expression comes first because child(1) is the effect only in such a node.
  auto p = anml(
      "fluent integer x := 0;\n"
      "action a() { duration := 4; [start + 1] x :+= 2; };\n");
  auto out = IntermediateEffectsCompiler(p, eps).output_problem();
  int increases = 0;
  for (const auto& [n, a] : out->actions())
    for (Node* e : a->expressions())
      if (ef.is_temporal_expression(e) && ef.is_increase(e->child(1))) {
        ++increases;
        EXPECT_EQ(n, "a_e");
        EXPECT_EQ(text(e), "[start] (x :+= 2)");
      }
  EXPECT_EQ(increases, 1);
}

TEST_F(IntermediateEffects, Errors) {
  auto& mf = *env.model_factory();
  auto effect = std::make_shared<model::SimulatedEffectImpl>(
      model::SimulatedEffectImpl{ef.make_start_anchor(), {}, {}});
  // Each row gives a problem, a separation and the full error text. The zero separation is refused
  // even though its problem has no action to cut.
  const struct {
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    rational epsilon;
    std::string error;
  } cases[] = {
      {anml("type T with { fluent boolean f; };"), eps,
       "InternalError: The compile away intermediate effects phase can be "
       "only applied to flattened models!"},
      {anml(":: (\"metric\", \"minimize-makespan\");"), eps,
       "InternalError: The intermediate effects compiler does not support "
       "metrics"},
      {mf.make_problem_instance(
           {mf.make_action("a", {}, false, {}, {}, {effect})}, {}, {}, {}, {},
           {}, {}, {}),
       eps,
       "InternalError: ICE compiler cannot be applied to problem with "
       "simulated effects"},
      {anml("fluent integer x; action a() { duration := 2; duration := 3; };"),
       eps,
       "InternalError: Found two different duration assignments for the same "
       "action!"},
      {anml("fluent integer x; action a() { duration := 4; [start + x] x := 1; "
            "};"),
       eps,
       "InternalError: The value of the point interval of an intermediate "
       "effect must be a constant!"},
      {anml("fluent integer x; action a() { duration := 4; [start + 5] x := 1; "
            "};"),
       eps, "InternalError: The time point 5 of action a lies outside [0, 4]"},
      {anml("fluent integer x;"), rational(0),
       "InternalError: The time separation must be positive, not 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        error_text([&] {
          // Construction and compilation share one guarded call, so a row passes whichever of the
          // two throws.
          IntermediateEffectsCompiler(c.problem, c.epsilon).output_problem();
        }),
        c.error);
}

TEST_F(IntermediateEffects, PlansMapBackToOneStepPerExecution) {
  // The duration is written as a sum so that the step mapped back has to show its value, 10. b has
  // no inner time point and is therefore its own single piece.
  auto p = anml(
      "fluent integer x := 0;\n"
      "action a() { duration := 2 + 8; [start + 4] x := 1; };\n"
      "action b() { duration := 3; };\n");
  IntermediateEffectsCompiler compiler(p, eps);
  auto out = compiler.output_problem();
  auto piece = [&](const std::string& n) { return out->actions().at(n); };
  // A fact about an auxiliary flag. The input problem has no such fluent, so the fact must vanish
  // from any post-condition that is mapped back.
  Node* flag =
      ef.make_equals(ef.make_fluent_reference(out->fluents().at("f_s"), {}),
                     ef.make_boolean_constant(true));
  Node* x1 = ef.make_equals(ef.make_fluent_reference(p->fluents().at("x"), {}),
                            ef.make_integer_constant(integer(1)));
  auto plan = std::make_shared<TimeTriggeredPlan>(env);
  // Files a step under its own start time, which is the key of the plan's table.
  auto file = [&](rational t, const std::string& a, rational d, Node* post) {
    plan->steps[t].push_back(std::make_shared<TimeTriggeredStep>(
        t, piece(a), std::vector<Node*>{}, d, post, nullptr));
  };
  // a_s runs from 1 to 5 and a_e from 5 for 6 more, so together they are one execution of a at
  // time 1 with duration 4 + 6 = 10. The cut piece adds no step and no time of its own.
  file(rational(1), "a_s", rational(4), ef.make_and(flag, x1));
  file(rational(5), "a_c", eps * rational(2), nullptr);
  file(rational(5), "a_e", rational(6), nullptr);
  file(rational(5), "b", rational(3), flag);
  auto back =
      std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->size(), 2u);
  const auto& a = *back->steps.at(rational(1))[0];
  EXPECT_EQ(a.action, p->actions().at("a"));
  EXPECT_EQ(a.duration, rational(10));
  // Only the flag is dropped; the fact about x stays, in a conjunction of one operand.
  EXPECT_EQ(a.post_condition, ef.make_and(std::vector<Node*>{x1}));
  // When the flag was the sole fact, an empty conjunction is left and not a null post-condition.
  EXPECT_EQ(back->steps.at(rational(5))[0]->post_condition,
            ef.make_and(std::vector<Node*>{}));
  // Every operand of a post-condition names its fluent first.
  auto odd = std::make_shared<TimeTriggeredPlan>(env);
  odd->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(0), piece("b"), std::vector<Node*>{}, rational(3),
      ef.make_and(x1, ef.make_lt(ef.make_integer_constant(integer(0)),
                                 x1->child(0))),
      nullptr));
  EXPECT_EQ(error_text([&] { compiler.map_back(odd); }),
            "InvalidParameterError: A fluent reference was expected");

  // Partial order: the pieces' precedences move onto the execution.
  auto pot = std::make_shared<POTPlan>(env);
  // All steps carry time 0, so the order in this plan rests on the precedences alone.
  auto s0 = pot->add_step(rational(0), piece("a_s"), {}, rational(4), nullptr,
                          nullptr);
  auto c1 = pot->add_step(rational(0), piece("a_c"), {}, rational(0), nullptr,
                          nullptr);
  auto s1 = pot->add_step(rational(0), piece("a_e"), {}, rational(6), nullptr,
                          nullptr);
  auto b =
      pot->add_step(rational(0), piece("b"), {}, rational(3), nullptr, nullptr);
  // The first two precedences link pieces of the same execution and must disappear, or a would
  // come before itself. The third one, from a_e to b, becomes a before b.
  pot->add_precedence(s0, s1);
  pot->add_precedence(c1, s1);
  pot->add_precedence(s1, b);
  auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(pot));
  ASSERT_EQ(pot_back->steps.size(), 2u);
  // The steps come in no particular order, so they are told apart by their action.
  for (const auto& s : pot_back->steps) {
    if (s->action == p->actions().at("b")) {
      ASSERT_EQ(pot_back->predecessors(s).size(), 1u);
      EXPECT_EQ((*pot_back->predecessors(s).begin())->action,
                p->actions().at("a"));
    } else {
      EXPECT_EQ(s->duration, rational(10));
      EXPECT_TRUE(pot_back->predecessors(s).empty());
    }
  }
  // Two executions of a split action cannot share its auxiliary steps.
  pot->add_step(rational(0), piece("a_s"), {}, rational(4), nullptr, nullptr);
  // rfind starting at position 0 can match only at the front, so this compares just the beginning
  // of the message.
  EXPECT_EQ(error_text([&] {
              compiler.map_back(pot);
            }).rfind("InternalError: A step of a_", 0),
            0u);
  // An action created directly in the factory belongs to neither problem, so no whole action can
  // be found for it.
  auto stranger = std::make_shared<TimeTriggeredPlan>(env);
  stranger->steps[rational(0)].push_back(std::make_shared<TimeTriggeredStep>(
      rational(0), env.model_factory()->make_action("z", {}, false, {}, {}, {}),
      std::vector<Node*>{}, nullptr, nullptr));
  EXPECT_EQ(
      error_text([&] { compiler.map_back(stranger); }),
      "InternalError: Found an action that is unknown to the intermediate "
      "effects compiler!");
  // Mapping in the other direction is not offered for plans.
  EXPECT_EQ(error_text([&] { compiler.map_forward(stranger); }),
            "InternalError: Not supported!");
}

}  // namespace
}  // namespace vesko::testing
