// The encoding of one horizon, looked at formula by formula through a
// solver that only records: frame axioms, timed conditions, the abstract
// step's formulas and the optimisation objectives; and the debug dump of a
// solved horizon.

#include <gtest/gtest.h>

#include <sstream>

#include "planner/model/environment.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/problem_instance.h"
#include "planner/smt/dravik.h"
#include "planner/smt/formula.h"
#include "planner/smt/smt.h"
#include "tests/planner/parsers/parse_helpers.h"
#include "tests/planner/smt/recording_solver.h"

namespace vesko {
namespace {

using smt::testing::RecordingSolver;

class SmtEncodingTest : public ::testing::Test {
 protected:
  // Replaces the problem, the planner and the recorder, so each call starts with empty recordings,
  // and a reference from an earlier call must not be used after the next one. The environment is
  // kept. The recorder is stored under three pointer types because the encoding methods take a
  // shared pointer to the solver or optimizer base.
  SmtPlanner& make(const std::string& text) {
    problem_ = testing::parse_anml(env_, text);
    planner_ = std::make_unique<SmtPlanner>(env_, problem_);
    recording_ = std::make_shared<RecordingSolver>(env_);
    solver_ = recording_;
    optimizer_ = recording_;
    return *planner_;
  }
  std::vector<std::string> printed(const std::vector<Node*>& formulas) {
    std::vector<std::string> out;
    for (Node* f : formulas) out.push_back(print(f));
    return out;
  }
  std::string print(Node* n) {
    std::ostringstream out;
    out << smt::print_formula(n);
    return out.str();
  }
  // Catches any std::exception and returns its text, or "" when nothing was thrown.
  template <class F>
  std::string error_of(F f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // Declared first and therefore destroyed last, after the problem, planner and recorder that were
  // built on it.
  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::unique_ptr<SmtPlanner> planner_;
  std::shared_ptr<RecordingSolver> recording_;
  std::shared_ptr<smt::SmtSolver> solver_;
  std::shared_ptr<smt::SmtOptimizer> optimizer_;
};

TEST_F(SmtEncodingTest, FrameAxiomsExplainEveryChange) {
  SmtPlanner& p = make(R"(
fluent boolean c := false;
fluent boolean idle;
action make_c() { duration := 3; [end] c := true; };
[end] c;
)");
  // Frame axioms relate neighbouring steps, and horizon 1 has step 0 alone, so there is nothing to
  // assert.
  p.encode_frame_axioms(1, solver_, false);
  EXPECT_TRUE(recording_->assertions.empty());
  p.encode_frame_axioms(4, solver_, false);
  // c: its initial value (never at t(k) >= t(1)) and one cause per start
  // step j <= k, pairwise exclusive; idle has no effect and never changes.
  std::vector<std::string> expected = {
      "((! (fluent_c_0 == fluent_c_1)) -> ((t_1 == 0) | (action_make$_c_1 & "
      "(t_1 == (t_1 + 3)))))",
      "(! ((t_1 == 0) & (action_make$_c_1 & (t_1 == (t_1 + 3)))))",
      "((! (fluent_c_1 == fluent_c_2)) -> ((t_2 == 0) | (action_make$_c_1 & "
      "(t_2 == (t_1 + 3))) | (action_make$_c_2 & (t_2 == (t_2 + 3)))))",
  };
  // At step k fluent c has k + 1 possible causes, the initial value and a start at each of the
  // steps 1 to k. That gives one explanation and k(k + 1)/2 exclusions of pairs: 1 + 1, 1 + 3 and
  // 1 + 6, together 13. The fluent idle adds one formula for each of the three steps.
  auto all = printed(recording_->assertions);
  // c: 2, 1 + 3 and 1 + 6 formulas at k = 1, 2, 3; idle: one per step.
  ASSERT_EQ(all.size(), 13u + 3u);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(all[i], expected[i]);
  // All formulas of c come before those of idle, so index 13 is the first one of idle. With no
  // cause to list, the axiom is the bare negation of a change.
  EXPECT_EQ(all[13], "(! (! (fluent_idle_0 == fluent_idle_1)))");
}

TEST_F(SmtEncodingTest, PointConditionsReadTheStateBefore) {
  SmtPlanner& p = make("fluent boolean a := true;\n[end] a;\n");
  model::ExpressionFactory& ef = env_.expression_factory();
  Node* a = ef.make_fluent_reference(p.problem()->fluents().at("a"), {});
  Node* at_five = ef.make_temporal_expression(
      ef.make_point_interval(ef.make_integer_constant(integer(5))), a);
  // Horizon 2 has the steps 0 and 1. The first part demands that the last step reaches time 5. The
  // second reads state 0 when 5 lies after time 0 and no later than t_1, so at t_1 == 5 the value
  // from before that step counts. The third covers a point at time 0, which has no earlier state
  // and reads state 0 itself. The doubled parentheses are a conjunction with one operand.
  EXPECT_EQ(print(p.to_smt(nullptr, at_five, 0, 0, 0, 2, false)),
            "((t_1 >= 5) & ((((0 < 5) & (t_1 >= 5)) -> fluent_a_0)) & "
            "((5 == 0) -> fluent_a_0))");
  // A closed interval and a right-open one are one formula.
  Node* closed = ef.make_temporal_expression(
      ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor()), a);
  Node* right_open = ef.make_temporal_expression(
      ef.make_right_open_interval(ef.make_start_anchor(), ef.make_end_anchor()),
      a);
  // Comparing pointers is enough, because the factory returns the same node for formulas built
  // from the same parts.
  EXPECT_EQ(p.to_smt(nullptr, closed, 0, 0, 0, 3, false),
            p.to_smt(nullptr, right_open, 0, 0, 0, 3, false));
  Node* effect = ef.make_temporal_expression(
      ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor()),
      ef.make_assign(a, ef.make_boolean_constant(false)));
  // The same closed interval is accepted around a condition; it is the assignment inside that
  // makes the translation throw.
  EXPECT_EQ(error_of([&] { p.to_smt(nullptr, effect, 0, 0, 0, 3, false); }),
            "InternalError: Effects on non-point intervals are not supported");
}

TEST_F(SmtEncodingTest, TheAbstractStepKnowsWhatMayStillChange) {
  SmtPlanner& p = make(R"(
fluent boolean c := false;
fluent boolean idle;
action make_c() { duration := 3; [end] c := true; };
[end] c;
)");
  p.encode_frame_axioms(2, solver_, true);
  // Drops the frame axioms just recorded, so that the list holds nothing but the mod formulas, one
  // per fluent.
  recording_->assertions.clear();
  p.encode_mod_formula(2, solver_, true);
  auto mods = printed(recording_->assertions);
  ASSERT_EQ(mods.size(), 2u);
  // The occurrence's time is added to the translated end, as specified.
  EXPECT_EQ(mods[0],
            "(mod_fluent_c <-> ((0 > t_1) | (action_make$_c_1 & ((t_1 + (t_1 + "
            "3)) > t_1)) | (action_make$_c_2 & ((t_2 + (t_2 + 3)) > t_1))))");
  // Nothing can change it: an empty disjunction, false.
  EXPECT_EQ(mods[1], "(mod_fluent_idle <-> ())");
}

TEST_F(SmtEncodingTest, MetricsBecomeObjectives) {
  const char* actions = R"(
fluent integer[0, 9] level := 0;
action up() :: ("cost", 3) { duration := 1; [end] level := level + 1; };
action down() { duration := 2; [end] level := level - 1; };
[end] level == 2;
)";
  {
    SmtPlanner& p = make(actions);
    model::ExpressionSimplifier s(env_);
    // The result says whether an objective was encoded; the optimal horizon loop passes it to
    // encode as the flag for the abstract step. Without a metric it is false and nothing is
    // recorded.
    EXPECT_FALSE(p.encode_optimization_objectives(3, optimizer_, s));
    EXPECT_TRUE(recording_->objectives.empty());
  }
  {
    SmtPlanner& p = make(std::string(actions) +
                         ":: (\"metric\", \"minimize\", level);\n"
                         ":: (\"metric\", \"minimize-makespan\");\n"
                         ":: (\"metric\", \"maximize\", level);\n");
    model::ExpressionSimplifier s(env_);
    EXPECT_TRUE(p.encode_optimization_objectives(3, optimizer_, s));
    std::vector<std::string> objectives;
    for (const auto& [kind, t] : recording_->objectives)
      objectives.push_back(kind + " " + print(t));
    // For horizon 3 the objectives read the last concrete step, hence fluent_level_2 and t_2. The
    // soft formulas checked below speak of step 3, the abstract one.
    EXPECT_EQ(objectives, (std::vector<std::string>{"min fluent_level_2",
                                                    "min t_2", "min __fv_0"}));
    ASSERT_EQ(recording_->soft.size(), 2u);
    EXPECT_EQ(print(std::get<0>(recording_->soft[0])), "(! action_down_3)");
    EXPECT_EQ(print(std::get<1>(recording_->soft[0])), "1");
    // The id of a soft formula is the name of the variable being minimised, which links the group
    // to its objective.
    EXPECT_EQ(std::get<2>(recording_->soft[1]), "__fv_0");
  }
  {
    SmtPlanner& p = make(std::string(actions) +
                         ":: (\"metric\", \"minimize-action-cost\", 1);\n");
    model::ExpressionSimplifier s(env_);
    EXPECT_TRUE(p.encode_optimization_objectives(2, optimizer_, s));
    ASSERT_EQ(recording_->objectives.size(), 1u);
    EXPECT_EQ(print(recording_->objectives[0].second), "__fv_0");
    // One soft formula per action and start step 1 to h, weighted by cost.
    std::multiset<std::string> soft;
    // Sorted into a multiset, so the order of recording does not matter but a formula asserted
    // twice would still show up.
    for (const auto& [f, w, id] : recording_->soft)
      soft.insert(print(f) + " " + print(w) + " " + id);
    // An action that starts breaks its soft formula and costs its weight: 3 for up, from its
    // annotation, and 1 for down, which has none. Starting up at both steps, for example, costs 6.
    EXPECT_EQ(soft,
              (std::multiset<std::string>{
                  "(! action_down_1) 1 __fv_0", "(! action_down_2) 1 __fv_0",
                  "(! action_up_1) 3 __fv_0", "(! action_up_2) 3 __fv_0"}));
  }
  {
    SmtPlanner& p = make(std::string(actions) +
                         ":: (\"metric\", \"minimize\", level > 1);\n");
    model::ExpressionSimplifier s(env_);
    // The metric parses without complaint; its boolean type is refused when the objective is
    // encoded.
    EXPECT_EQ(
        error_of([&] { p.encode_optimization_objectives(2, optimizer_, s); }),
        "InternalError: Impossible to minimize objective of type "
        "boolean: (level > 1)");
  }
}

TEST_F(SmtEncodingTest, DebugDumpListsEveryVariable) {
  SmtPlanner& p = make(R"(
fluent boolean a := false;
action make_a() { duration := 1; [end] a := true; };
[end] a;
)");
  model::ExpressionSimplifier s(env_);
  // Declared outside the loop because the dump reads the model of the solver that answered SAT.
  std::shared_ptr<smt::SmtSolver> solver;
  for (unsigned long h = 2; h < 6; ++h) {
    // This test needs real values, so it uses an engine from the factory in place of the recorder,
    // a new one for each horizon.
    solver = p.factory().make_smt_solver(false);
    p.encode(h, solver, s, false);
    if (solver->solve() == smt::SAT) break;
  }
  ::testing::internal::CaptureStdout();
  p.print_debug_information(solver);
  // Ends the capture right after the dump, so that later output goes to the console again.
  std::string dump = ::testing::internal::GetCapturedStdout();
  std::vector<std::string> titles;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (line.empty() || line.back() == ':' || line[0] == '/')
      titles.push_back(line);
  // Forty slashes: the parentheses choose the count-and-character constructor, where braces would
  // build a string of two characters.
  const std::string slashes(40, '/');
  EXPECT_EQ(titles, (std::vector<std::string>{"",
                                              slashes,
                                              "T FORMULAE:",
                                              "",
                                              "DUR FORMULAE:",
                                              "",
                                              "FLUENT FORMULAE:",
                                              "",
                                              "FLUENT FUNCTION FORMULAE:",
                                              "",
                                              "PARAM FORMULAE:",
                                              "",
                                              "ACTION FORMULAE:",
                                              "",
                                              "INSTANCES:",
                                              "",
                                              "CONCRETE GOAL:",
                                              "",
                                              "MOD FLUENTS:",
                                              "",
                                              "MOD FLUENT FUNCTIONS:",
                                              slashes,
                                              ""}));
  // The leading newline ties the match to the start of a line, so a longer name that merely ends
  // in t_1 does not count.
  EXPECT_NE(dump.find("\nt_1 = "), std::string::npos);
  EXPECT_NE(dump.find("\naction_make$_a_1 = true\n"), std::string::npos);
}

}  // namespace
}  // namespace vesko
