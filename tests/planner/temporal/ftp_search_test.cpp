// The ftp search end to end: plans of small problems, checked by the
// validator, under the options that change the search.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/configuration.h"
#include "planner/model/log.h"
#include "planner/model/numbers.h"
#include "planner/temporal/ftp.h"
#include "tests/planner/temporal/ftp_fixture.h"

namespace vesko::tp::ftp {
namespace {

const char* kChain = R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
action make_a() { duration := 1; [end] a := true; };
action make_b() { duration := 2; [start] a; [end] b := true; };
action make_c() { duration := 3; [start] b; [all] a; [end] c := true; };
[end] c;
)";

class FtpSearchTest : public ::testing::Test {
 protected:
  std::shared_ptr<TimeTriggeredPlan> solve(const std::string& text) {
    problem_ = testing::parse_anml(env_, text);
    FtpPlanner planner(env_, problem_, nullptr);
    return std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
  }
  Configuration& config() { return env_.configuration(); }

  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
};

TEST_F(FtpSearchTest, ChainPlansValidateUnderEveryOptionSet) {
  const struct {
    const char* name;
    const char* option;
    bool value;
  } cases[] = {
      {"default", nullptr, false},
      {"weak equality", "weak-equality", true},
      {"simultaneity", "simultaneity", true},
      {"deordering", "ftp-deordering", true},
      {"deordered plan", "ftp-deordering-plan", true},
  };
  for (const auto& c : cases) {
    Environment env;
    if (c.option != nullptr) env.configuration().set_value(c.option, c.value);
    auto p = testing::parse_anml(env, kChain);
    FtpPlanner planner(env, p, nullptr);
    auto plan = planner.solve();
    ASSERT_TRUE(plan) << c.name;
    EXPECT_TRUE(testing::validates(env, p, plan)) << c.name;
    EXPECT_EQ(plan->size(), 3u) << c.name;
  }
}

// look reads free at its start and needs, by its end, the signal that take
// gives at its start, where take also deletes free. The search opens look,
// then take, then executes take's start effects: nothing but the two
// happenings' interference keeps take from starting with look.
const char* kHandoverPddl = R"(
(define (domain handover)
  (:requirements :typing :durative-actions)
  (:predicates (free) (signal) (done))
  (:durative-action look
    :parameters ()
    :duration (= ?duration 2)
    :condition (and (at start (free)) (at end (signal)))
    :effect (at end (done)))
  (:durative-action take
    :parameters ()
    :duration (= ?duration 1)
    :condition (at start (free))
    :effect (and (at start (not (free))) (at start (signal)))))
(define (problem handover-1) (:domain handover)
  (:init (free))
  (:goal (done)))
)";
const char* kHandoverAnml = R"(
fluent boolean free := true;
fluent boolean signal := false;
fluent boolean done := false;
action look() { duration := 2; [start] free; [end] signal;
                [end] done := true; };
action take() { duration := 1; [start] free; [start] free := false;
                [start] signal := true; };
[end] done;
)";

// The start time of each step, by action name.
std::map<std::string, rational> starts(const TimeTriggeredPlan& plan) {
  std::map<std::string, rational> out;
  for (const auto& [time, steps] : plan.steps)
    for (const auto& step : steps) out[step->action->name()] = time;
  return out;
}

TEST_F(FtpSearchTest, InterferingHappeningsOfAPddlProblemAreEpsilonApart) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", ""},
      {"ftp-deordering", "true"},
      {"ftp-deordering-plan", "true"},
      {"ftp-heuristic", "hff"},
      {"weak-equality", "true"},
  };
  for (const auto& [option, value] : cases) {
    SCOPED_TRACE(option);
    Environment env;
    if (std::string(option) == "ftp-heuristic")
      env.configuration().set_value(option, std::vector<std::string>{value});
    else if (*option != '\0')
      env.configuration().set_value(option, true);
    auto p = testing::parse_pddl(env, kHandoverPddl);
    FtpPlanner planner(env, p, nullptr);
    auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
    ASSERT_NE(plan, nullptr);
    auto at = starts(*plan);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at["action_take"] - at["action_look"], rational(1, 100));
    EXPECT_TRUE(testing::validates(env, p, plan));
  }

  // In ANML a condition at an instant sees the state before that instant's
  // effects: take may start with look.
  auto plan = solve(kHandoverAnml);
  ASSERT_NE(plan, nullptr);
  auto at = starts(*plan);
  EXPECT_EQ(at["take"], at["look"]);
  EXPECT_TRUE(testing::validates(env_, problem_, plan));
}

TEST_F(FtpSearchTest, UnsolvableProblemGivesNoPlan) {
  EXPECT_EQ(solve(R"(
fluent boolean a := false;
action noop() { duration := 1; [start] a; [end] a := true; };
[end] a;
)"),
            nullptr);
}

// `wait` reads over [start + 2, end] a fluent that never holds, which is no
// condition at all when it lasts less than 2: the only way to the goal.
TEST_F(FtpSearchTest, AnActionWhoseConditionMayBeEmptyRuns) {
  for (const char* heuristic : {"hadd", "hmax"}) {
    config().set_value("ftp-heuristic", std::vector<std::string>{heuristic});
    auto plan = solve(R"(
fluent boolean w := false;
fluent boolean g := false;
action wait() { duration >= 1; duration <= 3; [start + 2, end] w;
                [end] g := true; };
[end] g;
)");
    ASSERT_NE(plan, nullptr) << heuristic;
    EXPECT_TRUE(testing::validates(env_, problem_, plan)) << heuristic;
  }
}

TEST_F(FtpSearchTest, LogsTheStartProgressAndFinalDepth) {
  // A chain of 510 steps of two events each: just over 1000 expansions.
  config().set_value("ftp-heuristic", std::vector<std::string>{"blind"});
  std::ostringstream log;
  auto* stream = Log::stream_;
  auto level = Log::reporting_level_;
  Log::stream_ = &log;
  Log::reporting_level_ = INFO;
  auto plan = solve(R"(
fluent integer [0, 1000] n := 0;
action inc() { duration := 1; [end] n := n + 1; };
[end] n == 510;
)");
  Log::stream_ = stream;
  Log::reporting_level_ = level;
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->size(), 510u);
  std::string text = log.str();
  EXPECT_NE(text.find("INFO: Start FTP\n"), std::string::npos);
  std::regex progress(
      "INFO: Avg depth: [0-9.e+]+, Open size: [0-9]+, States expanded: "
      "1000, Speed: [0-9.e+inf]+ states/s\n");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(text.begin(), text.end(), progress),
                    std::sregex_iterator()),
      1)
      << text;
  EXPECT_NE(text.find("INFO: Final depth: 1021, Open size: "),
            std::string::npos)
      << text;
  // Then one line per stage, in the order the planner went through them.
  std::regex stage(
      "INFO: Stage ([a-z -]+): [0-9.]+ s \\(processor [0-9.]+ s\\), peak "
      "[0-9.]+ MB, resident [0-9.]+ MB\n");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), stage);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "free-variable parameters", "empty conditions",
                       "partial order", "events", "heuristics",
                       "search set-up", "search", "plan"}))
      << text;
}

}  // namespace
}  // namespace vesko::tp::ftp
