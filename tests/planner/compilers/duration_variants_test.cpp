/*
 * Checks how two compilers split a durative action into variants by ranges of its duration: one
 * drops conditions where their interval is empty, the other keeps the order of start- and
 * end-anchored points fixed within a variant. The worked cases go through variants(), which parses
 * a problem, runs a compiler and summarises what map_forward gives for the first action. It leaves
 * the compiler in compiler_ and the problem in input_, and later checks read both. Further tests
 * cover unchanged problems, fresh names and plan mapping, and the last one hands random actions to
 * z3.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "planner/compilers/empty_conditions_compiler.h"
#include "planner/compilers/partial_order_compiler.h"
#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"
#include "tests/planner/compilers/compiler_test_support.h"
#include "tests/planner/model/smtlib_oracle.h"

namespace vesko::model {
namespace {

// One variant as text: its duration constraint (the statement over the
// duration), its duration condition and how many other statements it has.
struct Variant {
  // Holds the last statement that mentions the duration, and stays empty if there is none, as for
  // an action without bounds.
  std::string constraint;
  std::string condition;
  std::size_t statements;
  // Lets the tests compare whole vectors of variants, so their order counts as well.
  bool operator==(const Variant&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Variant& v) {
  return os << "{" << v.constraint << " | " << v.condition << " | "
            << v.statements << "}";
}

class DurationVariantsTest : public ProblemTest {
 protected:
  template <class Compiler>
  std::vector<Variant> variants(const std::string& action) {
    // A further call replaces input_ and compiler_, so a test that needs actions of an earlier
    // problem has to keep its own pointers.
    parse(
        "fluent boolean p; fluent boolean q; fluent integer f; fluent float "
        "g;\n" +
        action);
    auto c = std::make_shared<Compiler>(input_);
    c->do_computation();
    compiler_ = c;
    std::vector<Variant> out;
    for (const auto& [inst, variant, params, condition] :
         c->map_forward(nullptr, input_->actions().begin()->second, {})) {
      Variant v{"", print(condition), 0};
      for (Node* s : variant->expressions()) {
        // A statement that merely reads the duration, such as [end] g := duration, also lands in
        // constraint and can overwrite the bound, so the test with such a statement uses only the
        // number of variants.
        if (has_duration(s))
          v.constraint = print(s);
        else
          ++v.statements;
      }
      out.push_back(v);
    }
    return out;
  }
  bool has_duration(Node* e) {
    // Searches the whole tree, as the anchor may sit deep inside a comparison or an assigned
    // value.
    if (f_.is_duration_anchor(e)) return true;
    for (Node* c : *e)
      if (has_duration(c)) return true;
    return false;
  }
  std::shared_ptr<BasicTransformer> compiler_;
};

TEST_F(DurationVariantsTest, EmptyConditionsWorkedCases) {
  // The condition keeps the input's constraint in a conjunction of its own, hence the extra pair
  // of brackets.
  const std::string d1_10 = "(((duration >= 1) and (duration <= 10)))";
  struct Case {
    std::string action;
    std::vector<Variant> expected;
    // True when the input action is expected to be replaced, even if a single variant takes its
    // place.
    bool changed;
  };
  // In the fourth case both intervals have the length duration - 2, from 1 + 1 and from 2 + 0.
  // Below 2 both are empty and leave no statement; at exactly 2 the closed one is a single point
  // and stays, while the half-open one is empty; above 2 both stay. That gives the counts 0, 1 and
  // 2. In the last case the closed intervals from start + 1 to itself and from end - 2 to itself
  // are points and stay, as does the open one from 1 to 2, which makes 3.
  const Case cases[] = {
      // The only variant admits every duration: the input action stays.
      {"action a() { duration := 5; [start, end] p; };",
       {{"(duration := 5)", "true", 1}},
       false},
      // duration <= 0 contradicts duration = 5, so the one variant left is
      // the final one and nothing changes.
      {"action a() { duration := 5; [start, end) p; };",
       {{"(duration := 5)", "true", 1}},
       false},
      {"action a() { [start, end) p; };",
       {{"(duration == 0.0)", "(() and (duration <= 0.0))", 0},
        {"((duration > 0.0))", "(() and (duration > 0.0))", 1}},
       true},
      {"action a() { duration >= 1 and duration <= 10;"
       " [start + 1, end - 1] p; (start + 2, end] q; };",
       {{"((duration >= 1.0) and (duration < 2.0))",
         "(" + d1_10 + " and (duration < 2.0))", 0},
        {"(duration == 2.0)", "(" + d1_10 + " and (duration == 2.0))", 1},
        {"((duration > 2.0) and (duration <= 10.0))",
         "(" + d1_10 + " and (duration > 2.0))", 2}},
       true},
      // A threshold variant alone counts as a change.
      {"action a() { duration := 1; [start + 1, end - 1] p; };",
       {{"(duration == 1.0)", "(((duration == 1)) and (duration < 2.0))", 0}},
       true},
      // Empty start- or end-anchored intervals are dropped.
      {"action a() { [start + 3, start + 1] p; [start + 1, start + 1] q;"
       " (start + 1, start + 1] p; [end - 2, end - 2] q; [end - 1, end - 3] p;"
       " (start + 1, start + 2) p; };",
       {{"", "true", 3}},
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(variants<EmptyConditionsCompiler>(c.action), c.expected)
        << c.action;
    auto a = input_->actions().begin()->second;
    // A replaced action is listed under fresh names, so the name a is gone from the output exactly
    // when something changed.
    EXPECT_EQ(compiler_->output_problem()->actions().count("a"), !c.changed)
        << c.action;
  }
}

// A duration read from a fluent bounds no variant at compile time: each
// variant keeps its constant range and the constraint over the fluent.
TEST_F(DurationVariantsTest, EmptyConditionsKeepDurationsReadFromFluents) {
  // The interval is closed and has the length duration - 2, so it is empty below 2 and a single
  // point at 2; the second range therefore includes 2.
  variants<EmptyConditionsCompiler>(
      "action a() { duration := f; [start + 1, end - 1] p; };");
  std::vector<std::vector<std::string>> constraints;
  for (const auto& [name, a] : compiler_->output_problem()->actions()) {
    constraints.emplace_back();
    for (Node* s : a->expressions())
      if (has_duration(s)) constraints.back().push_back(print(s));
    // Sorted within each action and again across actions, so neither the order of statements nor
    // the variants' names matter.
    std::sort(constraints.back().begin(), constraints.back().end());
  }
  std::sort(constraints.begin(), constraints.end());
  const std::vector<std::vector<std::string>> expected = {
      {"((duration >= 0.0) and (duration < 2.0))", "(duration == f)"},
      {"((duration >= 2.0))", "(duration == f)"},
  };
  EXPECT_EQ(constraints, expected);
}

TEST_F(DurationVariantsTest, EmptyConditionsRefusals) {
  const std::string shape =
      "InternalError: Durative conditions must have the form: [start + c1, "
      "start + c2], [start + c1, end - c2] or [end - c1, end - c2] with "
      "c1>=0 and c2>=0";
  struct Case {
    std::string action;
    std::string error;
  };
  // The first case has no interval, so the disjunction alone is what is refused. [start + 1, end +
  // 1] and [start - 1, end] reach outside the action and [2, 5] uses no anchor; each of these gets
  // the shape error.
  const Case cases[] = {
      {"action a() { duration >= 2 or duration <= 4; };",
       "InternalError: Duration disjunctions not supported!"},
      {"action a() { [start + 1, end + 1] p; };", shape},
      {"action a() { [start - 1, end] p; };", shape},
      {"action a() { [2, 5] p; };", shape},
      {"action a() { [end, end] p; };", shape},
      {"action a() { [start + 1, start] p; };", shape},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_text([&] { variants<EmptyConditionsCompiler>(c.action); }),
              c.error)
        << c.action;
  parse("action a() {};");
  // Both compilers refuse a problem with two cost metrics, but their messages differ in the last
  // word, so each is compared in full.
  input_->add_metric(std::make_shared<MinimizeActionCost>());
  input_->add_metric(std::make_shared<MinimizeActionCost>());
  EXPECT_EQ(
      error_text([&] {
        std::make_shared<EmptyConditionsCompiler>(input_)->do_computation();
      }),
      "InternalError: Multiple MINIMIZE_ACTION_COST metric");
  EXPECT_EQ(error_text([&] {
              std::make_shared<PartialOrderCompiler>(input_)->do_computation();
            }),
            "InternalError: Multiple MINIMIZE_ACTION_COST metrics");
}

TEST_F(DurationVariantsTest, PartialOrderWorkedCases) {
  // Tail shared by the cases that add only a duration constraint. The end meets start + 3 at
  // duration 3, and end - 1 meets it at duration 4; the meetings with the start itself come at 0
  // and 1.
  const std::string points =
      "[start + 3] f := 1; [end - 1] p; [start] q; [end] q; };";
  struct Case {
    std::string action;
    std::vector<Variant> expected;
  };
  // With durations from 2 to 10 the meetings at 3 and 4 give five ranges: [2, 3), 3, (3, 4), 4 and
  // (4, 10]. From 5 to 8 the meetings all lie below the range, so the action is kept as it is. In
  // the condition of the last range the upper bound is the input's bound plus the last meeting: 10
  // + 4 = 14, 6 + 3 = 9 and 5 + 3 = 8. The count of statements is the same in all variants of a
  // case, since no condition or effect is dropped.
  const Case cases[] = {
      {"action a() { duration >= 2 and duration <= 10; " + points,
       {{"((duration >= 2.0) and (duration < 3.0))", "(duration < 3.0)", 4},
        {"(duration == 3.0)", "(duration == 3.0)", 4},
        {"((duration > 3.0) and (duration < 4.0))",
         "((duration > 3.0) and (duration < 4.0))", 4},
        {"(duration == 4.0)", "(duration == 4.0)", 4},
        {"((duration > 4.0) and (duration <= 10.0))",
         "((duration > 4.0) and (duration < 14.0))", 4}}},
      // Equal strict bounds admit no duration: no variant (4, 4).
      {"action a() { duration >= 2 and duration < 4; " + points,
       {{"((duration >= 2.0) and (duration < 3.0))", "(duration < 3.0)", 4},
        {"(duration == 3.0)", "(duration == 3.0)", 4},
        {"((duration > 3.0) and (duration < 4.0))",
         "((duration > 3.0) and (duration < 4.0))", 4}}},
      // Carried over: the order never changes, or there is no upper bound.
      {"action a() { duration >= 5 and duration <= 8; " + points,
       {{"((duration >= 5) and (duration <= 8))", "true", 4}}},
      {"action a() { duration >= 2; " + points,
       {{"(duration >= 2)", "true", 4}}},
      {"action a() { duration >= 3 and duration <= 6;"
       " [start] p; [start + 2] f := 1; [end - 1] q; };",
       {{"(duration == 3.0)", "(duration == 3.0)", 3},
        {"((duration > 3.0) and (duration <= 6.0))",
         "((duration > 3.0) and (duration < 9.0))", 3}}},
      {"action a() { duration > 3 and duration <= 6;"
       " [start] p; [start + 2] f := 1; [end - 1] q; };",
       {{"((duration > 3.0) and (duration <= 6.0))",
         "((duration > 3.0) and (duration < 9.0))", 3}}},
      // Two assignments of f meet at duration 2: no variant there. The
      // assignment of the duration to f stays in every variant.
      {"action a() { duration >= 1 and duration <= 5;"
       " [start + 2] f := 1; [end] f := 0; [end - 1] p; };",
       {{"((duration >= 1.0) and (duration < 2.0))", "(duration < 2.0)", 3},
        {"((duration > 2.0) and (duration < 3.0))",
         "((duration > 2.0) and (duration < 3.0))", 3},
        {"(duration == 3.0)", "(duration == 3.0)", 3},
        {"((duration > 3.0) and (duration <= 5.0))",
         "((duration > 3.0) and (duration < 8.0))", 3}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(variants<PartialOrderCompiler>(c.action), c.expected) << c.action;

  // A statement that reads the duration is kept; only the constraints go.
  auto kept = variants<PartialOrderCompiler>(
      "action a() { duration >= 2 and duration <= 10; [start + 3] p;"
      " [end - 1] q; [end] g := duration; };");
  // The order changes at 3, where the end meets start + 3, and at 4, where end - 1 does, so the
  // durations from 2 to 10 fall into five ranges.
  ASSERT_EQ(kept.size(), 5u);
  // Counts the assignments of the duration anchor across the output; five of them for five
  // variants show that none was removed along with the constraint.
  std::size_t reads = 0;
  for (const auto& [name, a] : compiler_->output_problem()->actions())
    for (Node* s : a->expressions())
      if (f_.is_temporal_expression(s) && f_.is_assign(s->child(1)) &&
          s->child(1)->child(1) == f_.make_duration_anchor())
        ++reads;
  EXPECT_EQ(reads, 5u);

  EXPECT_EQ(error_text([&] {
              variants<PartialOrderCompiler>(
                  "action a() { duration <= 0; [start + 1] p; [end - 1] q; };");
            }),
            "InternalError: Zero-duration action not allowed!");
}

// A compiler that changes no action gives the problem the factory holds for
// the input's content, which is the input itself; one that changes an
// action gives a problem of its own.
TEST_F(DurationVariantsTest, UnchangedProblemIsTheInputItself) {
  // Puts the parsed contents through the model factory, so that the problem handed to the
  // compilers is the object the factory keeps for that content. The comparison by pointer below
  // rests on this.
  auto registered = [&](const std::string& text) {
    parse(text);
    ProblemParts parts = problem_symbols(*input_);
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, a] : input_->actions()) actions.push_back(a);
    std::vector<Node*> exprs(input_->expressions().begin(),
                             input_->expressions().end());
    return env_.model_factory()->make_problem_instance(
        actions, parts.fluents, parts.constants, parts.instances,
        parts.user_types, exprs, {}, input_->metrics(),
        input_->no_moving_targets());
  };
  // With the fixed duration 5 the closed interval is not empty, and b has a single point, so
  // neither compiler finds anything to split.
  auto kept = registered(
      "fluent boolean p;\n"
      "action a() { duration := 5; [start, end] p; };\n"
      "action b() { duration := 2; [start + 1] p; };");
  const std::vector<std::shared_ptr<BasicTransformer>> keeping{
      std::make_shared<EmptyConditionsCompiler>(kept),
      std::make_shared<PartialOrderCompiler>(kept)};
  for (const auto& c : keeping) EXPECT_EQ(c->output_problem(), kept);

  // Both compilers have a reason to split a: start + 2 and end - 1 meet at duration 3, and the
  // interval from start + 1 to end - 1 is empty below 2. Both numbers lie between the bounds 1 and
  // 4.
  auto changed = registered(
      "fluent boolean p;\n"
      "action a() { duration >= 1 and duration <= 4; [start + 2] p;"
      " [end - 1] p; [start + 1, end - 1] p; };\n"
      "action b() {};");
  for (const auto& c : std::vector<std::shared_ptr<BasicTransformer>>{
           std::make_shared<EmptyConditionsCompiler>(changed),
           std::make_shared<PartialOrderCompiler>(changed)}) {
    auto out = c->output_problem();
    EXPECT_NE(out, changed);
    EXPECT_EQ(out->actions().count("a"), 0u);
  }

  // Carried over, an action maps to itself both ways, whatever the
  // duration; an action of another problem stays unknown.
  auto stranger = changed->actions().at("b");
  for (const auto& c : keeping) {
    auto a = kept->actions().at("a");
    const auto forward = c->map_forward(nullptr, a, {});
    ASSERT_EQ(forward.size(), 1u);
    // Element 1 of the tuple is the action and element 3 the condition on the duration, which is
    // plainly true for a carried action.
    EXPECT_EQ(std::get<1>(forward[0]), a);
    EXPECT_EQ(std::get<3>(forward[0]), f_.make_boolean_constant(true));
    EXPECT_EQ(std::get<1>(c->map_back(nullptr, a, {})), a);
    // The problem these compilers were built for has an action b as well, so a search by name
    // alone would find one instead of raising the error.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { c->map_forward(nullptr, stranger, {}); },
             [&] { c->map_back(nullptr, stranger, {}); }})
      EXPECT_EQ(error_text(call),
                "InternalError: Found an action that is unknown to the "
                "transformer!");
  }
}

TEST_F(DurationVariantsTest, FreshNamesSkipTakenNames) {
  parse("action move() {};\naction pick() {};");
  struct Names : DurationVariantCompiler {
    using DurationVariantCompiler::DurationVariantCompiler;
    // An empty computation is enough, because only the naming is exercised.
    void do_computation() override {}
  };
  Names names(input_);
  auto move = input_->actions().at("move");
  auto pick = input_->actions().at("pick");
  std::vector<std::string> got;
  // One counter serves all actions and moves on only when the name it would give is taken. move0
  // and pick0 both come from 0, then move0 is taken and the counter goes on to 1 and 2. In the
  // second round pick2 is still free, while the next pick has to go on to 3.
  for (const auto& a : {move, pick, move, move})
    got.push_back(names.get_action_fresh_name(a));
  EXPECT_EQ(got,
            (std::vector<std::string>{"move0", "pick0", "move1", "move2"}));
  // The shared counter goes on from there, also for one action in a row.
  got.clear();
  for (const auto& a : {pick, pick, move, pick})
    got.push_back(names.get_action_fresh_name(a));
  EXPECT_EQ(got,
            (std::vector<std::string>{"pick2", "pick3", "move3", "pick4"}));

  // A variant's name never takes a name the problem uses: move1 would be
  // the name of the carried action below.
  parse(
      "fluent boolean p;\n"
      "action move() { duration >= 1 and duration <= 4;"
      " [start + 2] p; [end - 1] p; };\n"
      "action move1() {};\n"
      "action move0() {};\n");
  // The order of start + 2 and end - 1 changes at duration 3, so move is split, and its names
  // start at move2 because move0 and move1 belong to the problem.
  auto c = std::make_shared<PartialOrderCompiler>(input_);
  c->do_computation();
  auto out = c->output_problem();
  EXPECT_TRUE(out->actions().count("move0"));
  EXPECT_TRUE(out->actions().count("move1"));
  EXPECT_TRUE(out->actions().count("move2"));
  EXPECT_EQ(out->actions().at("move1"), input_->actions().at("move1"));
}

// Thousands of taken names, reserved and handed out, past the growth of
// the name table: none is handed out twice, none reserved is handed out.
TEST_F(DurationVariantsTest, FreshNamesStayFreshAmongManyTaken) {
  std::string text = "action m() {};\n";
  // Takes the 750 even names from m0 to m1498 as fluents, so a clash with another kind of symbol
  // counts too.
  for (int i = 0; i < 1500; i += 2)
    text += "fluent boolean m" + std::to_string(i) + ";\n";
  parse(text);
  struct Names : DurationVariantCompiler {
    using DurationVariantCompiler::DurationVariantCompiler;
    void do_computation() override {}
    // Passes the problem's names to the base, and has to run before the first fresh name is drawn.
    void reserve() { reserve_names(*input_problem_); }
  };
  Names names(input_);
  names.reserve();
  auto m = input_->actions().at("m");
  std::set<std::string> seen;
  std::string last;
  // The 750 odd names below 1500 go first, then 2250 names from m1500 on, so the last is m3749,
  // which is the 749 + 3000 checked below.
  for (int i = 0; i < 3000; ++i) {
    last = names.get_action_fresh_name(m);
    EXPECT_EQ(input_->fluents().count(last), 0u) << last;
    EXPECT_TRUE(seen.insert(last).second) << last;
  }
  // Below 1500 every odd counter was free; past it every counter.
  EXPECT_EQ(last, "m" + std::to_string(749 + 3000));
}

TEST_F(DurationVariantsTest, MapsPlansThroughVariants) {
  // The split comes at duration 4, where end - 1 meets start + 3; b has nothing to split and is
  // carried over.
  variants<PartialOrderCompiler>(
      "action a() { duration >= 2 and duration <= 10; [start + 3] p;"
      " [end - 1] q; };\naction b() {};");
  auto a = input_->actions().at("a");
  auto b = input_->actions().at("b");
  auto plan = std::make_shared<TimeTriggeredPlan>(env_);
  // A negative d stands for a step without a duration; otherwise the step also gets the
  // post-condition true.
  auto add = [&](long t, const std::shared_ptr<ActionImpl>& act, long d) {
    plan->steps[rational(t)].push_back(
        d < 0 ? std::make_shared<TimeTriggeredStep>(
                    rational(t), act, std::vector<Node*>{}, nullptr, nullptr)
              : std::make_shared<TimeTriggeredStep>(
                    rational(t), act, std::vector<Node*>{}, rational(d),
                    f_.make_boolean_constant(true), nullptr));
  };
  add(0, a, 3);
  add(0, b, -1);
  add(5, a, 7);
  // Each step of a goes to the variant whose range holds its duration: 3 lies in the first range
  // and 7 in the last.
  auto forward = compiler_->map_forward(plan);
  const auto candidates = compiler_->map_forward(nullptr, a, {});
  ASSERT_EQ(candidates.size(), 3u);  // [2, 4), 4, (4, 10]
  const auto& at0 = forward->steps.at(rational(0));
  ASSERT_EQ(at0.size(), 2u);
  EXPECT_EQ(at0[0]->action, std::get<1>(candidates[0]));
  // The constant true of the input step is not carried along; the mapped step has no
  // post-condition.
  EXPECT_EQ(at0[0]->post_condition, nullptr);
  EXPECT_EQ(at0[1]->action, b);  // carried over as itself
  EXPECT_TRUE(at0[1]->has_duration);
  EXPECT_EQ(forward->steps.at(rational(5))[0]->action,
            std::get<1>(candidates[2]));

  // Mapped back, every step has its input action and duration again.
  auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(
      compiler_->map_back(forward));
  ASSERT_NE(back, nullptr);
  for (const auto& [time, steps] : plan->steps) {
    ASSERT_EQ(back->steps.at(time).size(), steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
      EXPECT_EQ(back->steps.at(time)[k]->action, steps[k]->action);
      EXPECT_EQ(back->steps.at(time)[k]->duration, steps[k]->duration);
    }
  }

  // A duration that no variant admits, and an action the compiler did not
  // make, are errors rather than silently dropped steps.
  add(9, a, 20);
  EXPECT_EQ(error_text([&] { compiler_->map_forward(plan); }),
            "InternalError: No variant of a admits the duration 20");
  // The plan still names the input action a, which was replaced by its variants, so map_back does
  // not know it; it takes plans over the output's actions.
  EXPECT_EQ(
      error_text([&] { compiler_->map_back(plan); }),
      "InternalError: Found an action that is unknown to the transformer!");

  auto pot = std::make_shared<POTPlan>(env_);
  std::vector<POTPlan::StepPtr> made;
  // The ids are set by hand above 3, so the bound of 3 below shows that the mapped plan gives its
  // steps new ids.
  for (std::uint64_t id : {7, 8, 9}) {
    made.push_back(std::make_shared<POTStep>(
        id, rational(1), b, std::vector<Node*>{}, nullptr, nullptr));
    pot->steps.insert(made.back());
    // Indexing alone creates the step's entry in precedences, before any order is added.
    pot->precedences[made.back()];
  }
  pot->add_precedence(made[0], made[1]);
  pot->add_precedence(made[1], made[2]);
  auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler_->map_back(pot));
  ASSERT_NE(pot_back, nullptr);
  std::size_t ordered = 0;
  for (const auto& s : pot_back->ordered_steps()) {
    EXPECT_LE(s->id, 3u);
    EXPECT_FALSE(s->has_duration);
    // Adds up the predecessors over all steps: the chain of three has two precedences, and both
    // must survive.
    ordered += pot_back->predecessors(s).size();
  }
  EXPECT_EQ(ordered, 2u);
}

// SMT-LIB text of a duration formula over the real d.
std::string smt(ExpressionFactory& f, Node* e) {
  // Writes an operator in prefix form over however many children the node has.
  auto nary = [&](const char* op) {
    std::string out = std::string("(") + op;
    for (Node* c : *e) out += " " + smt(f, c);
    return out + ")";
  };
  if (f.is_duration_anchor(e)) return "d";
  if (f.is_integer_constant(e) || f.is_rational_constant(e)) {
    const rational v = f.is_integer_constant(e)
                           ? rational(f.get_integer_constant(e))
                           : f.get_rational_constant(e);
    std::ostringstream os;
    // Constants become exact fractions of real literals, so 5 reads (/ 5.0 1.0) and nothing is
    // lost to rounding.
    os << "(/ " << v.numerator() << ".0 " << v.denominator() << ".0)";
    std::string t = os.str();
    // SMT-LIB has no negative literals, so the minus is applied as an operator: -1/2 reads (- (/
    // 1.0 2.0)).
    if (v < rational(0)) {
      os.str("");
      os << "(- (/ " << -v.numerator() << ".0 " << v.denominator() << ".0))";
      t = os.str();
    }
    return t;
  }
  if (f.is_boolean_constant(e))
    return f.get_boolean_constant(e) ? "true" : "false";
  // An empty conjunction or disjunction is written as its constant value, since the SMT-LIB
  // operators need arguments.
  if (f.is_and(e)) return e->arity() == 0 ? "true" : nary("and");
  if (f.is_or(e)) return e->arity() == 0 ? "false" : nary("or");
  if (f.is_not(e)) return nary("not");
  if (f.is_le(e)) return nary("<=");
  if (f.is_lt(e)) return nary("<");
  if (f.is_ge(e)) return nary(">=");
  if (f.is_gt(e)) return nary(">");
  // An assignment of the duration is read as an equation here, so duration := 5 limits d to 5.
  if (f.is_equals(e) || f.is_assign(e)) return nary("=");
  if (f.is_plus(e)) return nary("+");
  if (f.is_minus(e)) return nary("-");
  // Anything that is not arithmetic or logic over the duration, such as a fluent, has no
  // translation.
  throw std::logic_error("no SMT form");
}

// Random actions: z3 checks over real durations that the variants are
// disjoint, lie within and cover the admitted durations, give each
// spanning condition a non-empty interval (empty-conditions compiler) and
// never let a start and an end point change order (partial-order
// compiler).
TEST_F(DurationVariantsTest, RandomActionsSplitSoundlyInZ3) {
  // The fixed seed makes repeated runs of one build check the same actions.
  std::mt19937 rng(5);
  std::ostringstream script;
  script << "(declare-const d Real)\n";
  std::vector<std::string> expected;
  // Claims are put as their negation, so the wanted answer is unsat. push and pop keep the
  // assertions apart, and expected grows in the order in which z3 will answer.
  auto check = [&](const std::string& formula, const char* answer) {
    script << "(push)(assert " << formula << ")(check-sat)(pop)\n";
    expected.push_back(answer);
  };
  for (int n = 0; n < 40; ++n) {
    const bool empty_conditions = n % 2 == 0;
    const int lo = rng() % 4;
    // hi is at least lo + 1, so the range holds some duration even when both bounds are strict.
    const int hi = lo + 1 + rng() % 6;
    std::string text =
        "action a() { duration " + std::string(rng() % 2 ? ">=" : ">") + " " +
        std::to_string(lo) + " and duration " + (rng() % 2 ? "<=" : "<") + " " +
        std::to_string(hi) + ";";
    std::vector<std::pair<int, int>> order_pairs;  // start + s, end - k
    if (empty_conditions) {
      // The offsets run from 0 to 3 and only the left bracket varies. An interval is empty for
      // durations below the sum of its offsets, and at that sum too if its left end is open.
      for (int k = 0; k < 3; ++k) {
        const char* open = rng() % 2 ? "(" : "[";
        text += std::string(" ") + open + "start + " +
                std::to_string(rng() % 4) + ", end - " +
                std::to_string(rng() % 4) + "] p;";
      }
    } else {
      // The points are all conditions. Two assignments of one fluent that meet would take that
      // duration out of the variants, and the check that they cover the whole range could not
      // hold.
      std::vector<int> starts = {int(rng() % 5) + 1, int(rng() % 5) + 1};
      std::vector<int> ends = {int(rng() % 5) + 1, int(rng() % 3) + 1};
      for (int s : starts) text += " [start + " + std::to_string(s) + "] p;";
      for (int k : ends) text += " [end - " + std::to_string(k) + "] q;";
      for (int s : starts)
        for (int k : ends) order_pairs.emplace_back(s, k);
    }
    text += " };";
    std::vector<std::pair<std::string, std::shared_ptr<ActionImpl>>> vs;
    // A refusal is reported with its action text and adds nothing to the script, and the loop goes
    // on with the next action.
    try {
      if (empty_conditions)
        variants<EmptyConditionsCompiler>(text);
      else
        variants<PartialOrderCompiler>(text);
    } catch (const std::exception& e) {
      ADD_FAILURE() << text << ": " << e.what();
      continue;
    }
    auto input = input_->actions().at("a");
    // The duration constraints are the statements that are not temporal; on top of them a duration
    // is at least 0.
    std::string admitted = "(and (>= d 0.0)";
    for (Node* s : input->expressions())
      if (!f_.is_temporal_expression(s)) admitted += " " + smt(f_, s);
    admitted += ")";
    std::vector<std::string> ranges;
    for (const auto& [inst, v, params, condition] :
         compiler_->map_forward(nullptr, input, {})) {
      // The leading true keeps the formula well formed if a variant has no constraint.
      std::string range = "(and true";
      for (Node* s : v->expressions())
        if (!f_.is_temporal_expression(s)) range += " " + smt(f_, s);
      range += ")";
      ranges.push_back(range);
      // No duration of a variant may lie outside what the input admits.
      check("(and " + range + " (not " + admitted + "))", "unsat");
      for (Node* s : v->expressions()) {
        if (!f_.is_temporal_expression(s) || f_.is_point_interval(s->child(0)))
          continue;
        // For start + s and end - k, child 1 is the offset; a bare anchor has no children and
        // counts as 0. The length is (d - k) - s, so the interval from start + 1 to end - 3 gives
        // d - 4.
        Node* l = s->child(0)->child(0);
        Node* u = s->child(0)->child(1);
        const std::string length =
            "(- (- d " +
            smt(f_, u->arity() ? u->child(1) : f_.make_integer_constant(0)) +
            ") " +
            smt(f_, l->arity() ? l->child(1) : f_.make_integer_constant(0)) +
            ")";
        // A closed interval is empty only at a negative length, one with an open end at length 0
        // too.
        check("(and " + range + " (" +
                  (f_.is_closed_interval(s->child(0)) ? "<" : "<=") + " " +
                  length + " 0.0))",
              "unsat");
      }
      for (const auto& [st, k] : order_pairs) {
        // The end point minus the start point: with k = 1 and s = 3 it is d - 4, and the two trade
        // places at duration 4. order_pairs is empty for the empty-conditions actions, so the loop
        // does nothing there.
        const std::string gap = "(- (- d " + std::to_string(k) + ".0) " +
                                std::to_string(st) + ".0)";
        // Within a variant the sign of (end - k) - (start + s) is fixed.
        check("(and " + range + " (< " + gap +
                  " 0.0) (exists ((e Real)) (and " + "(let ((d e)) " + range +
                  ") (>= (- (- e " + std::to_string(k) + ".0) " +
                  std::to_string(st) + ".0) 0.0))))",
              "unsat");
        // The let binds d to e, so the same range text speaks of a second duration of that
        // variant. The check above rules out a negative gap next to one of 0 or more, this one a
        // positive gap next to one of 0 or less; together they fix the sign, zero included.
        check("(and " + range + " (> " + gap +
                  " 0.0) (exists ((e Real)) (and " + "(let ((d e)) " + range +
                  ") (<= (- (- e " + std::to_string(k) + ".0) " +
                  std::to_string(st) + ".0) 0.0))))",
              "unsat");
      }
    }
    // No duration may belong to two variants.
    for (std::size_t i = 0; i < ranges.size(); ++i)
      for (std::size_t j = i + 1; j < ranges.size(); ++j)
        check("(and " + ranges[i] + " " + ranges[j] + ")", "unsat");
    // Starts with false so that an action without variants still gives a formula. It is left open
    // here; the first of the three closing brackets in the check below ends it.
    std::string any = "(or false";
    for (const auto& r : ranges) any += " " + r;
    // Each admitted duration has to lie in some variant, so none is lost by the split.
    check("(and " + admitted + " (not " + any + ")))", "unsat");
  }
  // One z3 run answers the whole script, a line for each check, and a single sat or unknown makes
  // the two texts differ.
  const std::string answer = run_z3(script.str());
  std::string want;
  for (const auto& e : expected) want += e + "\n";
  EXPECT_EQ(answer, want);
}

}  // namespace
}  // namespace vesko::model
