#include "planner/compilers/temporally_aware_relaxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "planner/compilers/to_nnf.h"
#include "planner/model/action.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/fluent.h"
#include "tests/planner/compilers/compiler_test_support.h"

namespace vesko::model {
namespace {

class RelaxerTest : public ProblemTest {
 protected:
  // The steps of the one input action: what each checks at its start and
  // sets at its end, besides passing the turn on.
  std::vector<std::string> steps(const std::string& text) {
    parse(
        "fluent boolean p; fluent boolean q; fluent integer f;"
        " fluent float g;\n" +
        text);
    relaxer_ = std::make_shared<TemporallyAwareRelaxer>(input_);
    relaxer_->do_computation();
    auto a = input_->actions().begin()->second;
    const auto& chain = relaxer_->get_new_fluent().at(a);
    std::vector<std::string> out;
    for (const auto& step : relaxer_->get_new_action().at(a)) {
      std::string s;
      for (Node* e : step->expressions()) {
        Node* body = e->child(1);
        bool turn = false;
        for (const auto& [k, ref] : chain)
          turn = turn || (f_.is_assign(body) && body->child(0) == ref);
        if (!turn) s += (s.empty() ? "" : " ") + print(e);
      }
      out.push_back(s);
    }
    EXPECT_EQ(chain.size(), out.size());
    return out;
  }
  std::shared_ptr<TemporallyAwareRelaxer> relaxer_;
};

TEST_F(RelaxerTest, ChainsStepsInTheOrderOfTheirMoments) {
  struct Case {
    std::string action;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"action a() {};", {"[start] _f_1_a"}},
      {"action a() { duration >= 2 and duration <= 6; [start] p; [end] q := "
       "true; };",
       {"[start] (_f_1_a and p)", "[end] (q := true) [start] _f_2_a"}},
      // Bounds 4..8 place end - 1 at 6 - 1, after the effect at 2.
      {"action a() { duration >= 4 and duration <= 8; [start + 2] q := true;"
       " [end - 1] p; };",
       {"[start] _f_1_a", "[end] (q := true) [start] _f_2_a",
        "[start] (_f_3_a and p)"}},
      // No upper bound: D = lower + 1 = 5, so end - 4 falls at 1, before 2.
      {"action a() { duration >= 4; [start + 2] q := true; [end - 4] p; };",
       {"[start] _f_1_a", "[start] (_f_2_a and p)",
        "[end] (q := true) [start] _f_3_a"}},
      // An upper bound below the lower one is still a bound: D = (4 + 3) / 2.
      {"action a() { duration >= 4 and duration <= 3; [start + 3] q := true;"
       " [end - 1] p; };",
       {"[start] _f_1_a", "[start] (_f_2_a and p)",
        "[end] (q := true) [start] _f_3_a"}},
      // Increases are effects; an effect that reads the duration stays one,
      // with the duration's representative value (maxS + 1) in its place.
      {"action a() { duration := 4; [start + 1] f :+= 2; [end] g := duration; "
       "};",
       {"[start] _f_1_a", "[start] _f_2_a [end] (f :+= 2)",
        "[start] _f_3_a [end] (g := 2.0)"}},
      {"action a() { (start + 1, end] p; };",
       {"[start] _f_1_a", "[start] (_f_2_a and p)", "[start] (_f_3_a and p)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(steps(c.action), c.steps) << c.action;
}

TEST_F(RelaxerTest, TimedEffectsBecomeActionsAndMappingsAreRefused) {
  parse(
      "fluent boolean p; [start] p := false; [0] p := false; [5] p := true;"
      " [end] p;");
  auto r = std::make_shared<TemporallyAwareRelaxer>(input_);
  r->do_computation();
  auto out = r->output_problem();
  ASSERT_EQ(out->actions().size(), 1u);
  auto til = out->actions().at("_action_til_0");
  EXPECT_TRUE(til->expressions().count(
      at_end(f_.make_assign(fluent("p"), f_.make_boolean_constant(true)))));
  EXPECT_EQ(out->expressions().size(), 3u);
  EXPECT_TRUE(out->metrics().empty());

  EXPECT_EQ(error_text([&] { r->map_back(std::shared_ptr<Plan>()); }),
            "InternalError: Map back not implemented!");
  EXPECT_EQ(error_text([&] { r->map_back(nullptr, til, {}); }),
            "InternalError: Map back not implemented!");
  EXPECT_EQ(error_text([&] { r->map_forward(nullptr, til, {}); }),
            "InternalError: Map forward not implemented!");
  EXPECT_EQ(
      error_text([&] { r->map_forward(std::shared_ptr<TimeTriggeredPlan>()); }),
      "InternalError: Not supported!");

  parse("type T with { fluent boolean z; };");
  EXPECT_EQ(
      error_text([&] {
        std::make_shared<TemporallyAwareRelaxer>(input_)->do_computation();
      }),
      "InternalError: This phase can be only applied to flattened models!");
}

// A step's condition is the simplifier's form of the negation normal form
// of its chain fluent and the conditions it checks: the very node, whether
// the conjunction is plain (made without the walk) or not.
TEST_F(RelaxerTest, StepConditionsAreTheSimplifiedNormalForm) {
  const char* conditions[] = {
      "p",           "p and q",     "p or not q", "not (p and q)",
      "p and true",  "f > 2 and p", "not not p",  "(p and q) or (not p and q)",
      "p and false", "(p)"};
  for (const char* timing : {"[start]", "[end]"})
    for (const char* c : conditions) {
      std::string text = std::string("action a() { duration := 2; ") + timing +
                         " " + c + "; [start + 1] q := true; };";
      parse(
          "fluent boolean p; fluent boolean q; fluent integer f;\n" + text);
      auto r = std::make_shared<TemporallyAwareRelaxer>(input_);
      r->relaxed_actions();
      auto a = input_->actions().begin()->second;
      Node* body = nullptr;
      for (Node* e : a->expressions())
        if (!f_.is_assign(e->child(1))) body = e->child(1);
      ASSERT_NE(body, nullptr) << text;
      // At the start the chain fluent joins the checks' list; elsewhere it
      // pairs with the check.
      const bool start = std::string(timing) == "[start]";
      const auto& steps = r->get_new_action().at(a);
      const auto& chain = r->get_new_fluent().at(a);
      const std::size_t k = start ? 1 : steps.size();
      Node* joined =
          start ? f_.make_and(std::vector<Node*>{chain.at(k),
                                                 f_.make_and({body})})
                : f_.make_and(chain.at(k), f_.make_and({body}));
      Node* expected =
          at_start(ExpressionSimplifier(env_)(ToNNF(env_)(joined)));
      EXPECT_EQ(steps[k - 1]->expressions().count(expected), 1u)
          << text << ": " << print(expected);
    }
}

// The parts a caller reads without the problem are the problem's own:
// actions in its table's name order, its statements in creation order.
TEST_F(RelaxerTest, PartsAreThoseOfTheOutputProblem) {
  parse(
      "fluent boolean p; fluent boolean q; [5] p := true; [end] q;"
      " action b() { [start] p; [end] q := true; };"
      " action a() { duration := 3; [start + 1] q := false; [end] p; };");
  auto r = std::make_shared<TemporallyAwareRelaxer>(input_);
  std::vector<std::shared_ptr<ActionImpl>> actions = r->relaxed_actions();
  std::vector<Node*> statements = r->relaxed_expressions();
  auto out = r->output_problem();
  std::vector<std::shared_ptr<ActionImpl>> listed;
  for (const auto& [name, a] : out->actions()) listed.push_back(a);
  EXPECT_EQ(actions, listed);
  EXPECT_EQ(statements, std::vector<Node*>(out->expressions().begin(),
                                           out->expressions().end()));
  // The steps as lists are the actions, place by place, and each input
  // action's places are its steps in chain order.
  ASSERT_EQ(r->step_count(), actions.size());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const auto list = r->step_statements(i);
    EXPECT_EQ(std::vector<Node*>(list.begin(), list.end()),
              std::vector<Node*>(actions[i]->expressions().begin(),
                                 actions[i]->expressions().end()));
    EXPECT_EQ(r->step_name(i), actions[i]->name());
  }
  for (const auto& [name, a] : input_->actions()) {
    std::vector<std::shared_ptr<ActionImpl>> chain;
    for (std::uint32_t i : r->steps_of(a.get())) chain.push_back(actions[i]);
    EXPECT_EQ(chain, r->get_new_action().at(a)) << name;
  }
  EXPECT_TRUE(r->steps_of(nullptr).empty());
  for (const auto& [a, chain] : r->get_new_fluent())
    for (const auto& [k, ref] : chain)
      EXPECT_TRUE(out->has_fluent(f_.get_fluent_from_reference(ref)->name()));
}

// Step names are action names and numbers: with action names that start
// one another and numbers of one and two digits, the steps still come in
// the byte-wise order of their names, timed-effect actions among them.
TEST_F(RelaxerTest, StepsOfNamesThatStartOneAnotherComeInNameOrder) {
  std::string text =
      "fluent boolean p; fluent boolean q; [5] p := true; [7] q := true;\n";
  // The long names share more than eight bytes past the first name of
  // their run, "a".
  for (const char* name : {"a", "a1", "a10", "a1_", "a2", "a_long_name_1",
                           "a_long_name_10", "a_long_name_2", "ab", "b", "b1",
                           "b11", "b1b", "c", "c0", "c00", "_action_t"})
    text += std::string("action ") + name +
            "() { duration := 4; [start] p; [start + 1] q := true;"
            " [end] q; };\n";
  parse(text);
  auto r = std::make_shared<TemporallyAwareRelaxer>(input_);
  std::vector<std::shared_ptr<ActionImpl>> actions = r->relaxed_actions();
  std::vector<std::string> names, sorted;
  for (const auto& a : actions) names.push_back(a->name());
  sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  EXPECT_GT(names.size(), 30u);
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
}  // namespace vesko::model
