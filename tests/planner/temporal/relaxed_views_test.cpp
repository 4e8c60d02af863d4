// The views of the relaxation's steps, made from their statement lists,
// against the views of the step actions made of the same statements.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ftp_fixture.h"
#include "planner/compilers/temporally_aware_relaxer.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/search/classical_action.h"
#include "probe_planner.h"

namespace vesko::tp::testing {
namespace {

using vesko::testing::parse_anml;

std::vector<Node*> listed(ClassicalAction::Facts facts) {
  return {facts.begin(), facts.end()};
}

// Every part of the two views, in order; or the same error from both.
void expect_same_views(Environment& env,
                       const std::shared_ptr<model::ProblemInstanceImpl>& p,
                       const std::string& label) {
  ProbePlanner planner(env, p);
  model::TemporallyAwareRelaxer relaxer(planner.problem());
  const auto& actions = relaxer.relaxed_actions();
  auto relaxed = relaxer.output_problem();
  ASSERT_EQ(relaxer.step_count(), actions.size()) << label;
  // The step views share the chunks of a room that is gone when they are
  // read; the parking instance's steps fill many chunks.
  std::vector<std::unique_ptr<ClassicalAction>> steps;
  std::vector<std::string> step_errors;
  {
    ClassicalAction::Room room;
    for (std::size_t i = 0; i < actions.size(); ++i) {
      step_errors.emplace_back();
      try {
        steps.push_back(std::make_unique<ClassicalAction>(
            relaxed, relaxer.step_statements(i), relaxer.step_name(i), room));
      } catch (const InternalError& e) {
        steps.emplace_back();
        step_errors.back() = e.what();
      }
    }
  }
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const std::string name = actions[i]->name();
    std::string made_error;
    std::unique_ptr<ClassicalAction> made;
    try {
      made = std::make_unique<ClassicalAction>(relaxed, actions[i]);
    } catch (const InternalError& e) {
      made_error = e.what();
    }
    const std::string& step_error = step_errors[i];
    const std::unique_ptr<ClassicalAction>& step = steps[i];
    ASSERT_EQ(step_error, made_error) << label << " " << name;
    if (made == nullptr) continue;
    EXPECT_EQ(step->condition(), made->condition()) << name;
    EXPECT_EQ(listed(step->conditions()), listed(made->conditions())) << name;
    EXPECT_EQ(listed(step->predicates_conditions()),
              listed(made->predicates_conditions()))
        << name;
    ASSERT_EQ(step->dnf_condition().size(), made->dnf_condition().size());
    for (std::size_t d = 0; d < made->dnf_condition().size(); ++d)
      EXPECT_EQ(listed(step->dnf_condition()[d]),
                listed(made->dnf_condition()[d]))
          << name;
    const auto& want = made->effects();
    const auto& got = step->effects();
    ASSERT_EQ(got.size(), want.size()) << label << " " << name;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].first, want[k].first) << name;
      EXPECT_EQ(got[k].second->time, want[k].second->time) << name;
      EXPECT_EQ(got[k].second->fluent, want[k].second->fluent) << name;
      EXPECT_EQ(got[k].second->value, want[k].second->value) << name;
      EXPECT_EQ(got[k].second->arguments, want[k].second->arguments) << name;
    }
    // The facts, or the error that refuses a value of an infinite type.
    auto added = [](const ClassicalAction& a, bool all_types) {
      std::vector<Node*> facts;
      try {
        a.added_facts(all_types, facts);
      } catch (const InternalError& e) {
        return std::pair{facts, std::string(e.what())};
      }
      return std::pair{facts, std::string()};
    };
    for (bool all_types : {false, true})
      EXPECT_EQ(added(*step, all_types), added(*made, all_types)) << name;
  }
}

TEST(RelaxedViews, StepsMatchTheViewsOfTheirActions) {
  for (const char* domain :
       {"match-cellar-temporal", "crew-planning-temporal", "satellite-time",
        "floor-tile-temporal", "parking-temporal", "match-cellar-2014"}) {
    Environment env;
    expect_same_views(env, vesko::testing::parse_pddl_instance(env, domain, 1),
                      domain);
  }
}

// Steps the short form does not take: an increase, a condition over an
// interval, a value read from the duration, a timed effect, and two
// assignments of one fluent at one time, which both refuse alike.
TEST(RelaxedViews, UnusualStepsMatchTheViewsOfTheirActions) {
  const char* cases[] = {
      "fluent boolean a := true;\nfluent float n := 0;\n"
      "action tick() { duration := 2; [start, end] a;\n"
      "  [end] n := n + 1; [end] a := false; };\n"
      "action wait() { duration := 3; [start + 1] n := duration; };\n"
      "[4] a := true;\n[end] n > 1;\n",
      "fluent integer [0, 9] n := 0;\n"
      "action twice() { duration := 1; [end] n := 1; [end] n := 2; };\n"
      "[end] n > 1;\n",
  };
  for (const char* text : cases) {
    Environment env;
    expect_same_views(env, parse_anml(env, text), text);
  }
}

}  // namespace
}  // namespace vesko::tp::testing
